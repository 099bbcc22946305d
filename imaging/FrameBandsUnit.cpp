#include "imaging/FrameBandsUnit.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// What the helper and the caller share while they work through one pass:
// the next band to take, and whether the helper is inside the pass. Held by
// both, so a helper that starts after the caller has finished the pass alone
// finds it closed and touches nothing of the caller's.
struct TShare {
  std::atomic<int> Next{0};
  std::mutex Lock;
  std::condition_variable Left;
  bool Closed = false;
  bool Inside = false;
  std::exception_ptr Failure;
};

}  // namespace

void ForBands(int First, int Last, int Step, QThreadPool* Helper,
              const std::function<void(int Worker, int From, int End)>& Work) {
  if (Last <= First) return;
  Step = std::max(1, Step);
  const int Bands = int((qint64(Last) - First + Step - 1) / Step);
  const auto Take = [&](std::atomic<int>& Next, int Worker) {
    for (int Band = Next.fetch_add(1, std::memory_order_relaxed); Band < Bands;
         Band = Next.fetch_add(1, std::memory_order_relaxed)) {
      const int From = First + Band * Step;
      Work(Worker, From, std::min(Last, From + Step));
    }
  };
  if (Helper == nullptr || Bands < 2) {
    std::atomic<int> Next{0};
    Take(Next, 0);
    return;
  }
  const auto Share = std::make_shared<TShare>();
  Helper->start([&Take, Share] {
    {
      const std::lock_guard<std::mutex> Hold(Share->Lock);
      if (Share->Closed) return;  // Take is gone with the caller's stack
      Share->Inside = true;
    }
    try {
      Take(Share->Next, 1);
    } catch (...) {
      Share->Failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> Hold(Share->Lock);
    Share->Inside = false;
    Share->Left.notify_all();
  });
  std::exception_ptr Failure;
  try {
    Take(Share->Next, 0);
  } catch (...) {
    Failure = std::current_exception();
  }
  std::unique_lock<std::mutex> Hold(Share->Lock);
  Share->Closed = true;
  Share->Left.wait(Hold, [&] { return !Share->Inside; });
  if (!Failure) Failure = Share->Failure;
  Hold.unlock();
  if (Failure) std::rethrow_exception(Failure);
}
