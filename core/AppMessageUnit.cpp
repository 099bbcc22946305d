/*
 * Posted messages wait in a queue until ServeAppMessages drains it: undelayed ones are called at
 * once, the others move to the parked list with a due time. Ownership moves along with the
 * message, so each is called at most once.
 */
#include "core/AppMessageUnit.h"

TAppMessageQueue* AppMessageQueue = nullptr;

void TAppReciever::Call(PAppMessage Message) const {
  if (!IsAlive()) return;  // the message is freed here
  FMethod(std::move(Message));
}

PAppMessage TAppMessageQueue::Pop() {
  if (FItems.empty()) return nullptr;
  PAppMessage Message = std::move(FItems.front());
  FItems.pop_front();
  return Message;
}

bool PostAppMessage(const QString& Text, const TAppReciever& Reciever, int DelaySecond, void* Rec, quint64 Serial) {
  if (AppMessageQueue == nullptr) return false;
  auto Message = std::make_unique<TAppMessage>();
  Message->Text = Text;
  Message->Reciever = Reciever;
  Message->DelaySecond = DelaySecond;
  Message->CallTime = TDateTime();
  Message->Rec = Rec;
  Message->Serial = Serial;
  AppMessageQueue->Push(std::move(Message));
  return true;
}

TPostMessage AppQueuePost() {
  // The queue is looked up at each call, so this function may be made before the queue exists.
  return [](const QString& Text, const TAppReciever& Reciever, int DelaySecond, quint64 Serial) {
    return PostAppMessage(Text, Reciever, DelaySecond, nullptr, Serial);
  };
}

void TAppMessageList::CallDue(TDateTime Now) {
  // A receiver may park or post further messages, so indexes are rechecked
  // against the current size on every step.
  for (int I = int(FItems.size()) - 1; I >= 0; --I) {
    if (I >= int(FItems.size())) continue;
    if (!(FItems[size_t(I)]->CallTime < Now)) continue;
    PAppMessage Message = std::move(FItems[size_t(I)]);
    FItems.erase(FItems.begin() + I);
    // Copied out first, since the message holds its own receiver and may be freed while the method
    // still runs.
    const TAppReciever Reciever = Message->Reciever;
    Reciever.Call(std::move(Message));
  }
}

void ServeAppMessages(TAppMessageQueue* Queue, TAppMessageList& Parked, const TClock& Clock) {
  // Done before draining, so a message parked below waits at least until the next call.
  Parked.CallDue(Clock());
  while (Queue != nullptr && !Queue->IsEmpty()) {
    PAppMessage Message = Queue->Pop();
    if (Message->DelaySecond <= 0) {
      const TAppReciever Reciever = Message->Reciever;
      Reciever.Call(std::move(Message));
    } else {
      // Widened first: 3000000 s * 1000 would overflow an int.
      Message->CallTime = IncMilliSecond(Clock(), qint64(Message->DelaySecond) * 1000);
      Parked.Park(std::move(Message));
    }
  }
}
