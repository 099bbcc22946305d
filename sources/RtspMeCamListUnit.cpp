#include "sources/RtspMeCamListUnit.h"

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
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TRtspMeCamList::~TRtspMeCamList() {
  Cancel();
  wait();
}

void TRtspMeCamList::run() {
  THttpCancelScope Scope(FCancelled);
  DoNow();
}

QString TRtspMeCamList::GetMarkerJson() const { return ::GetMarkerJson(FCams); }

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

void TRtspMeCamList::DoNow() {
  try {
    if (FCams.empty()) return;
    const QString Json = GetMarkerJson();
    if (!HandOver([this, &Json] {
          if (FOnMarkerJson) FOnMarkerJson(Json);
        }))
      return;
    const int Count = int(FCams.size());
    for (int I = 0; I < Count; ++I) {
      if (AppClosing || FCancelled) return;
      TLiveCamRec* Rec = FCams[size_t(I)].get();
      if (Rec == nullptr || !GetImage(*Rec)) continue;
      if (AppClosing || FCancelled) return;
      if (!HandOverThumbnail(I)) return;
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
