/*
 * Queues a procedure on another thread's event loop and blocks the caller until it ends or is
 * given up. Both sides share one locked state, which leaves Waiting just once: to Running, then
 * Done, or to Dropped. That single step settles whether the procedure runs, so it cannot start
 * after the caller has left.
 */
#include "core/SynchronizeUnit.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

enum class TCallState { Waiting, Running, Done, Dropped };

struct TShared {
  std::mutex Lock;
  std::condition_variable Changed;
  TCallState State = TCallState::Waiting;

  void Set(TCallState Value) {
    {
      std::lock_guard<std::mutex> Guard(Lock);
      State = Value;
    }
    Changed.notify_all();
  }
};

// The posted call. When Qt drops it unrun (its context was destroyed), the
// destructor tells the waiting worker.
struct TPostedCall {
  std::shared_ptr<TShared> Shared;
  std::function<void()> Proc;

  ~TPostedCall() {
    std::lock_guard<std::mutex> Guard(Shared->Lock);
    if (Shared->State == TCallState::Waiting) {
      Shared->State = TCallState::Dropped;
      Shared->Changed.notify_all();
    }
  }
  void Run() {
    {
      std::lock_guard<std::mutex> Guard(Shared->Lock);
      if (Shared->State != TCallState::Waiting) return;  // the worker gave up
      Shared->State = TCallState::Running;
    }
    try {
      Proc();
    } catch (...) {
      // Set before rethrowing, or the worker would wait forever.
      Shared->Set(TCallState::Done);
      throw;
    }
    Shared->Set(TCallState::Done);
  }
};

}  // namespace

bool Synchronize(QObject* Context, std::function<void()> Proc, const std::atomic<bool>& Cancelled) {
  if (Context == nullptr || !Proc) return false;
  auto Shared = std::make_shared<TShared>();
  auto Call = std::make_shared<TPostedCall>();
  Call->Shared = Shared;
  Call->Proc = std::move(Proc);
  if (!QMetaObject::invokeMethod(Context, [Call] { Call->Run(); }, Qt::QueuedConnection)) return false;
  // Leaves the queued call as the last holder, so that Qt discarding it runs the destructor that
  // wakes this thread.
  Call.reset();

  std::unique_lock<std::mutex> Guard(Shared->Lock);
  for (;;) {
    if (Shared->State == TCallState::Done) return true;
    if (Shared->State == TCallState::Dropped) return false;
    if (Shared->State == TCallState::Waiting && Cancelled.load()) {
      Shared->State = TCallState::Dropped;
      return false;
    }
    // Setting Cancelled notifies nobody, so the wait ends every 20 ms to look at it again.
    Shared->Changed.wait_for(Guard, std::chrono::milliseconds(20));
  }
}
