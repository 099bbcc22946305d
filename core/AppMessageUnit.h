#pragma once
// Deferred messages: work posted now and run by the control window's 100 ms
// tick on the main thread, at once or after a delay in whole seconds.
//
// A message is allocated by whoever posts it and owned by its receiver once
// called (PAppMessage is an owning pointer: the receiver frees it by letting
// it go). A receiver is a member function of a QObject; if that object is
// destroyed before the message is due, the message is freed without a call.

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/DateTimeUnit.h"

struct TAppMessage;
using PAppMessage = std::unique_ptr<TAppMessage>;

class TAppReciever {
 public:
  TAppReciever() = default;
  TAppReciever(QObject* Target, std::function<void(PAppMessage)> Method)
      : FTarget(Target), FMethod(std::move(Method)) {}

  // False once the receiving object has been destroyed.
  bool IsAlive() const { return !FTarget.isNull() && FMethod != nullptr; }
  // Hands the message to the receiver, or frees it if the receiver is gone.
  void Call(PAppMessage Message) const;

 private:
  QPointer<QObject> FTarget;
  std::function<void(PAppMessage)> FMethod;
};

// Reciever(this, &TMainForm::OnShown)
template <class T>
TAppReciever Reciever(T* Target, void (T::*Method)(PAppMessage)) {
  return TAppReciever(Target, [Target, Method](PAppMessage Message) { (Target->*Method)(std::move(Message)); });
}

struct TAppMessage {
  QString Text;          // payload: a URL, an ID, a page message, or empty
  TAppReciever Reciever;  // what to call
  int DelaySecond = 0;   // 0 or less: on the next tick; else seconds after the tick that takes it
  TDateTime CallTime;    // set when parked: the moment after which it is called
  void* Rec = nullptr;   // an optional record handed to the receiver
  // Which piece of the poster's work this message belongs to, by the
  // poster's own count (0: none): a receiver tells a message of work it has
  // since replaced by this number, never by the address of a record that
  // may have been freed and made anew in the same place.
  quint64 Serial = 0;
};

// First in, first out; main thread only.
class TAppMessageQueue {
 public:
  void Push(PAppMessage Message) { FItems.push_back(std::move(Message)); }
  PAppMessage Pop();
  bool IsEmpty() const { return FItems.empty(); }
  int Count() const { return int(FItems.size()); }
  // Frees every message without calling it.
  void Clear() { FItems.clear(); }

 private:
  std::deque<PAppMessage> FItems;
};

// The application-wide queue; exists while the control window does.
extern TAppMessageQueue* AppMessageQueue;

// Allocates a message and pushes it onto AppMessageQueue. When there is no
// queue nothing is sent and false is returned.
bool PostAppMessage(const QString& Text, const TAppReciever& Reciever, int DelaySecond = 0, void* Rec = nullptr,
                    quint64 Serial = 0);

// Where an object that is handed it posts its deferred work: the program
// hands AppQueuePost (the queue above); a test may hand a queue of its own.
using TPostMessage =
    std::function<bool(const QString& Text, const TAppReciever& Reciever, int DelaySecond, quint64 Serial)>;
TPostMessage AppQueuePost();

// Messages parked until their CallTime.
class TAppMessageList {
 public:
  void Park(PAppMessage Message) { FItems.push_back(std::move(Message)); }
  // Calls, from the last parked to the first, every message whose CallTime
  // is earlier than Now, taking each off the list just before its call. If
  // a receiver throws, the messages not yet reached stay parked.
  void CallDue(TDateTime Now);
  int Count() const { return int(FItems.size()); }
  // Frees every message without calling it.
  void Clear() { FItems.clear(); }

 private:
  std::vector<PAppMessage> FItems;
};

// What time it is for the messages: the program's clock (the control
// window's tick hands it TProgramClock::Now, core/ClockUnit).
using TClock = std::function<TDateTime()>;

// One tick's work on the messages: the parked ones that are due, then the
// whole queue (messages without a delay are called now, so those that their
// receivers post in turn are called in this same loop; the others are parked
// with CallTime = Clock() + DelaySecond). A receiver's failure propagates.
void ServeAppMessages(TAppMessageQueue* Queue, TAppMessageList& Parked, const TClock& Clock);
