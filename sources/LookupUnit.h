#pragma once
// Lookups: the network reads a load needs before it can go on (may a video be
// embedded, its details and thumbnail, a camera page, the camera list). They
// run on lookup threads so that the main thread never waits for a server;
// each hands its result back to the main thread, where the load goes on.
//
// A lookup reads its cancel flag (and the program's closing) through the HTTP
// client, so a cancelled lookup's transfers end within one poll; the result of
// a lookup whose receiver is gone is dropped unseen. Whoever starts a lookup
// decides whether a result that comes back is still wanted.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

using PLookupCancel = std::shared_ptr<std::atomic<bool>>;

// A fresh, unset cancel flag.
PLookupCancel NewLookupCancel();

// Runs Work on a lookup thread under Cancel; Done then runs on the main thread
// unless Receiver has been destroyed, Cancel is set or the program closes.
// Receiver's destruction sets Cancel, so its transfers end within one poll.
// Main thread only.
// An exception thrown by Work is logged under Context; Done still runs then,
// with whatever Work had set.
void StartLookup(QObject* Receiver, PLookupCancel Cancel, const QString& Context, std::function<void()> Work,
                 std::function<void()> Done);

// The same, with Work's result handed to Done.
template <class T>
void StartLookup(QObject* Receiver, PLookupCancel Cancel, const QString& Context, std::function<T()> Work,
                 std::function<void(T&)> Done) {
  auto Result = std::make_shared<T>();
  StartLookup(
      Receiver, std::move(Cancel), Context, [Result, Work = std::move(Work)] { *Result = Work(); },
      [Result, Done = std::move(Done)] { Done(*Result); });
}

// Lookups started and not yet ended (their Done not counted).
int RunningLookups();

// Waits until every lookup has ended, at most Ms milliseconds; true when
// they all did. The close sequence calls it after setting AppClosing.
bool WaitForLookups(int Ms);
