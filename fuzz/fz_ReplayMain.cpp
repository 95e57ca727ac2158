// Driver for builds without libFuzzer: replays every file of a corpus folder, then feeds a
// bounded number of deterministic mutations of those files to the target.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> corpus;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (corpus.empty()) corpus.push_back({});
  for (const auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());

  const long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000;
  std::mt19937 rng(20261222u);
  for (long i = 0; i < rounds; ++i) {
    std::vector<uint8_t> d = corpus[rng() % corpus.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0: if (!d.empty()) d[rng() % d.size()] = static_cast<uint8_t>(rng()); break;
        case 1: d.insert(d.begin() + (d.empty() ? 0 : rng() % (d.size() + 1)), static_cast<uint8_t>(rng())); break;
        case 2: if (!d.empty()) d.erase(d.begin() + rng() % d.size()); break;
        case 3: if (!d.empty() && d.size() < 4096) { auto cut = rng() % d.size(); d.insert(d.end(), d.begin() + cut, d.end()); } break;
      }
    }
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
  std::printf("%zu corpus inputs and %ld mutations ran without a fault\n", corpus.size(), rounds);
  return 0;
}
