#include "sources/RtspMeCamListUnit.h"

#include <chrono>
#include <stdexcept>

#include "core/SynchronizeUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/ThumbnailUnit.h"
#include "stores/LogUnit.h"

TRtspMeCamList::TRtspMeCamList(QObject* Receiver, TMarkerJsonProc OnMarkerJson, TThumbnailProc OnThumbnail,
                               TLiveCamList& List)
    : FNet(CurrentNetSettings()),
      FList(List),
      FReceiver(Receiver),
      FOnMarkerJson(std::move(OnMarkerJson)),
      FOnThumbnail(std::move(OnThumbnail)) {
  FCams.reserve(List.size());
  for (const auto& Rec : List) {
    if (!Rec) {
      FCams.emplace_back();
      continue;
    }
    auto Copy = std::make_unique<TLiveCamRec>(*Rec);
    Copy->Thumbnail = QImage();
    FCams.push_back(std::move(Copy));
  }
  FTried.assign(FCams.size(), false);
  // A receiver that goes ends the run, also while it waits for a wish.
  if (Receiver != nullptr) connect(Receiver, &QObject::destroyed, this, [this] { Cancel(); }, Qt::DirectConnection);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TRtspMeCamList::~TRtspMeCamList() {
  Cancel();
  wait();
}

void TRtspMeCamList::Cancel() {
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FCancelled = true;
  }
  FWake.notify_all();
}

void TRtspMeCamList::WantRows(int First, int Last) {
  bool Changed = false;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    FWantFirst = First;
    FWantLast = Last;
    Changed = UpdateBusy();
  }
  FWake.notify_all();
  if (Changed) emit BusyChanged();
}

void TRtspMeCamList::run() {
  THttpCancelScope Scope(FCancelled);
  DoNow();
  FBusy = false;
}

bool TRtspMeCamList::Ending() const { return FCancelled || AppClosing; }

int TRtspMeCamList::FirstWanted() const {
  const int Count = int(FCams.size());
  if (Count == 0 || FWantLast < 0 || FWantLast < FWantFirst) return -1;
  const int First = std::max(0, FWantFirst), Last = std::min(Count - 1, FWantLast);
  const auto Untried = [&](int I) { return I >= 0 && I < Count && !FTried[size_t(I)]; };
  // The rows in view, then those after them, then those before.
  for (int I = First; I <= Last; ++I)
    if (Untried(I)) return I;
  for (int I = Last + 1; I <= Last + ThumbnailsAhead; ++I)
    if (Untried(I)) return I;
  for (int I = First - 1; I >= First - ThumbnailsAhead; --I)
    if (Untried(I)) return I;
  return -1;
}

bool TRtspMeCamList::UpdateBusy() {
  const bool Busy = !FMarkersDone || FInFlight || FirstWanted() >= 0;
  return FBusy.exchange(Busy) != Busy;
}

int TRtspMeCamList::NextThumbnail() {
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;) {
    if (Ending() || FTriedCount >= FTried.size()) return -1;
    const int Index = FirstWanted();
    if (Index >= 0) {
      FTried[size_t(Index)] = true;
      ++FTriedCount;
      FInFlight = true;
      return Index;
    }
    // Nothing wanted: wait for the next wish (AppClosing has no wake of
    // its own).
    FWake.wait_for(Lock, std::chrono::milliseconds(50));
  }
}

bool TRtspMeCamList::HandOver(const std::function<void()>& Proc) {
  // Posted to this object, which lives on the main thread until the run has
  // ended, never to the receiver: the receiver may go at any time, and is
  // looked at only on the main thread.
  const bool Ran = Synchronize(
      this,
      [this, &Proc] {
        if (FReceiver.isNull()) {
          FCancelled = true;
          return;
        }
        try {
          Proc();
        } catch (...) {
          LogException(QStringLiteral("TRtspMeCamList.DoNow"));
        }
      },
      FCancelled);
  return Ran && !FCancelled;
}

bool TRtspMeCamList::HandOverMarkers() {
  // In parts, so that no hand-over holds the main thread for long.
  const int Parts = int((FCams.size() + MarkersPerPart - 1) / MarkersPerPart);
  for (int Part = 0; Part < Parts; ++Part) {
    if (Ending()) return false;
    const QString Json = GetMarkerJson(FCams, size_t(Part) * MarkersPerPart, MarkersPerPart);
    if (!HandOver([this, &Json, Part, Parts] {
          if (FOnMarkerJson) FOnMarkerJson(Json, Part, Parts);
        }))
      return false;
  }
  return true;
}

void TRtspMeCamList::DoNow() {
  try {
    if (FCams.empty()) return;
    if (!HandOverMarkers()) return;
    const auto Settle = [this](const std::function<void()>& Change) {
      bool Changed = false;
      {
        std::lock_guard<std::mutex> Guard(FLock);
        Change();
        Changed = UpdateBusy();
      }
      if (Changed) emit BusyChanged();
    };
    Settle([this] { FMarkersDone = true; });
    for (;;) {
      const int I = NextThumbnail();
      if (I < 0) return;
      TLiveCamRec* Rec = FCams[size_t(I)].get();
      const bool Drawn = Rec != nullptr && GetImage(*Rec);
      if (Ending()) return;
      if (Drawn && !HandOverThumbnail(I)) return;
      Settle([this] { FInFlight = false; });
    }
  } catch (...) {
    LogException(QStringLiteral("TRtspMeCamList.DoNow"));
  }
}

bool TRtspMeCamList::GetImage(TLiveCamRec& Rec) {
  if (Rec.ThumbnailUrl.isEmpty() || AppClosing) return false;
  try {
    // A client of its own for each picture: libcurl keeps a little of every
    // call on a handle used again.
    THTTPClient HTTP(FNet);
    HTTP.BodyLimit = MaxThumbnailBytes;
    QByteArray Body;
    if (HTTP.Get(Rec.ThumbnailUrl, Body) != 200) return false;
    if (AppClosing) return false;
    QImage Picture;
    if (!Picture.loadFromData(Body)) throw std::runtime_error("the thumbnail is not a picture");
    if (Rec.Thumbnail.isNull()) Rec.Thumbnail = QImage(ThumbnailSize, QImage::Format_ARGB32);
    DrawThumbnailCrop(Picture, Rec.Thumbnail);
    return true;
  } catch (...) {
    // A cancelled run's download failure is no fault.
    if (!FCancelled) LogException(QStringLiteral("TRtspMeCamList.GetImage"));
    return false;
  }
}

bool TRtspMeCamList::HandOverThumbnail(int Index) {
  TLiveCamRec* Drawn = FCams[size_t(Index)].get();
  return HandOver([this, Index, Drawn] {
    // The list may have been made anew since the run started.
    if (size_t(Index) >= FList.size()) return;
    TLiveCamRec* Rec = FList[size_t(Index)].get();
    if (Rec == nullptr || Rec->StreamUrl != Drawn->StreamUrl || Rec->ThumbnailUrl != Drawn->ThumbnailUrl) return;
    Rec->Thumbnail = std::move(Drawn->Thumbnail);
    Drawn->Thumbnail = QImage();
    if (FOnThumbnail) FOnThumbnail(Index);
  });
}
