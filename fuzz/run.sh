#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# every project library instrumented for coverage) and runs them all at once for SECONDS each.
# Prints one line per target: executions, coverage (cov = edges, ft = features), corpus size and
# crashes. A crash, leak of time or memory is minimised and stored in the target's corpus folder
# (as crash-<sha1>), so that the replay tests of CTest run it from then on.
#
# Usage: fuzz/run.sh SECONDS        (needs clang and libclang-rt-14-dev)
# Environment: HV_FUZZ_BUILD (build folder, default build-fuzz), HV_FUZZ_JOBS (build jobs, 6),
#              HV_FUZZ_ONLY (space-separated target names to run, default all).
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HV_FUZZ_BUILD:-$root/build-fuzz}
jobs=${HV_FUZZ_JOBS:-6}

command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
mkdir -p "$build"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" "${launcher[@]}" \
  -DHV_FUZZ=ON -DHV_SANITIZE=ON -DHV_BUILD_TESTS=OFF -DHV_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }

list=$build/fuzz-targets.txt
mapfile -t rows <"$list"
targets=()
for row in "${rows[@]}"; do
  read -r name _ _ <<<"$row"
  if [[ -z ${HV_FUZZ_ONLY:-} || " $HV_FUZZ_ONLY " == *" $name "* ]]; then targets+=("$name"); fi
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}" >"$build/build.log" 2>&1 || { tail -40 "$build/build.log" >&2; exit 1; }

run=$build/fuzz-run
rm -rf "$run"
mkdir -p "$run"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
declare -A maxlen corpus
pids=()
for row in "${rows[@]}"; do
  read -r name len dir <<<"$row"
  [[ " ${targets[*]} " == *" $name "* ]] || continue
  maxlen[$name]=$len
  corpus[$name]=$dir
  mkdir -p "$run/$name/corpus" "$run/$name/artifacts"
  # New inputs go to the run's own folder; the stored corpus is read only.
  (cd "$run/$name" && "$build/bin/$name" -max_len="$len" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$run/$name/artifacts/" corpus "$dir" >log 2>&1 || true) &
  pids+=($!)
done
wait "${pids[@]}"

printf '%-22s %12s %8s %8s %8s %8s\n' target execs cov ft corpus crashes
status=0
for name in "${targets[@]}"; do
  log=$run/$name/log
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$line" | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' <<<"$line" | awk '{print $2}')
  units=$(grep -o 'corp: [0-9]*' <<<"$line" | awk '{print $2}')
  crashes=0
  for a in "$run/$name/artifacts"/*; do
    [[ -f $a ]] || continue
    crashes=$((crashes + 1))
    # Minimised where libFuzzer can; stored either way.
    min=$a.min
    "$build/bin/$name" -minimize_crash=1 -max_total_time=60 -exact_artifact_path="$min" "$a" >"$a.minimize.log" 2>&1 || true
    [[ -s $min ]] || cp "$a" "$min"
    cp "$min" "${corpus[$name]}/crash-$(sha1sum "$min" | cut -c1-16)"
    echo "  $name: $(basename "$a") stored in ${corpus[$name]}; log: $log" >&2
  done
  [[ -n $execs ]] || { echo "  $name: no statistics; log: $log" >&2; crashes=$((crashes > 0 ? crashes : 1)); }
  ((crashes == 0)) || status=1
  printf '%-22s %12s %8s %8s %8s %8s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "${units:--}" "$crashes"
done
exit $status
