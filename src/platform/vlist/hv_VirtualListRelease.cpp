#include "platform/vlist/hv_VirtualListRelease.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/vlist/hv_VirtualList.h"

namespace hvvl {

namespace {

// One thread for the whole process, started with the first release and joined at exit. It runs
// at a lower priority than the user-interface thread, which it must not slow down.
class TReleaseThread {
 public:
  static TReleaseThread& Get() {
    static TReleaseThread t;
    return t;
  }
  void Push(std::function<void()> f) {
    if (!f) return;
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queue_.push_back(std::move(f));
    ++pushed_;
    wake_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    const unsigned long long target = pushed_;
    done_.wait(lock, [&] { return finished_ >= target; });
  }
  ~TReleaseThread() {
    {
      std::unique_lock lock(mutex_);
      stop_ = true;
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  TReleaseThread() = default;
  void Run() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      std::function<void()> f = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      try {
        f();
      } catch (...) {
        // A release has nobody to report to; what it held is gone either way.
      }
      f = nullptr;  // the held references go here, on this thread
      lock.lock();
      ++finished_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::function<void()>> queue_;
  unsigned long long pushed_ = 0, finished_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

void ReleaseOffThread(std::function<void()> release) { TReleaseThread::Get().Push(std::move(release)); }

void ReleaseAfterPaint(TVirtualList* list, std::function<void()> release) {
  if (!release) return;
  if (!list) {
    ReleaseOffThread(std::move(release));
    return;
  }
  list->AfterNextPaint([r = std::move(release)]() mutable { ReleaseOffThread(std::move(r)); });
}

void WaitForReleases() { TReleaseThread::Get().Wait(); }

}  // namespace hvvl
