// TYoutubeCtrl's loading (declared in players/YoutubeCtrlUnit.h): the load
// button and what it leads to (classification, direct view's mode, the
// video's details, the page), the deferred load steps, the scheduled reload
// of camera pages and the start-up load of what the settings kept.

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>
#include <optional>

#include "bridge/EdgeGateUnit.h"
#include "players/DirectViewCtrlUnit.h"
#include "players/PlayerDeskUnit.h"
#include "players/PlayerInputUnit.h"
#include "players/RtspMePageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/ThumbnailUnit.h"
#include "sources/VideoDetailsUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

// Closes a player's notice when a load step ends, unless the step handed the
// notice on to a deferred step that closes it (HandOn). Every way out of a
// load step (a page, a failure, nothing to load) thus closes what it opened.
class TNoticeCloser {
 public:
  explicit TNoticeCloser(int PlayerNo) : FPlayerNo(PlayerNo) {}
  ~TNoticeCloser() {
    if (!FHandedOn && YoutubeVideoForm != nullptr) YoutubeVideoForm->HidePopup(FPlayerNo);
  }
  TNoticeCloser(const TNoticeCloser&) = delete;
  TNoticeCloser& operator=(const TNoticeCloser&) = delete;
  void HandOn() { FHandedOn = true; }

 private:
  int FPlayerNo;
  bool FHandedOn = false;
};

}  // namespace

void TYoutubeCtrl::BtnVideoLoadOnClick() {
  LogDebug(QStringLiteral("VideoLoad(%1): %2").arg(FPlayerNo).arg(FVideoCtrl->VideoIDBox->text()));
  try {
    const QString Text = FVideoCtrl->VideoIDBox->text();
    const QString Camera = QUrl(CurrentNetSettings().CameraService).host();
    const bool IsCamera = !Camera.isEmpty() && Text.contains(Camera);
    // Anything but a camera leaves direct view first, so that it is seen.
    if (FDirect->On() && !IsCamera) FDirect->Request(false);
    if (FDirect->Requested() != FDirect->On()) {
      if (!FDirect->Requested()) {
        LeaveDirectView();
      } else if (IsCamera) {
        FDirect->SetOn(true);
        FDirect->UseRecord(Text);
        SwitchView();
      } else {
        FDirect->Request(false);
      }
    } else if (FDirect->On()) {
      // Another camera in direct view: its own stored settings apply.
      FDirect->UseRecord(Text);
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnVideoLoadOnClick"));
  }
  CheckVideo();
}

void TYoutubeCtrl::CheckVideo() {
  TNoticeCloser Notice(FPlayerNo);
  FResetTimer.stop();
  QString T = FVideoCtrl->VideoIDBox->text();
  InitWebBrowser();
  FVideoCtrl->VideoIDBox->setText(T);

  const TNetSettings Net = CurrentNetSettings();
  const QString Camera = QUrl(Net.CameraService).host();
  const TInputClass Class =
      ClassifyInput(T, Camera, QUrl(Net.VideoSite).authority(), QUrl(Net.ShortLinks).authority());

  if (Class.Kind == TInputKind::ikCamera) {
    int S = 0;
    try {
      SetVideoType(TVideoType::bsRtsp);
      FVideoUrl = T;
      FVideoCtrl->VideoIDBox->setText(T);
      FVideoCtrl->VideoLocation->setText(GetVideoLocation(T));
      TVideoRec Rec;
      InitVideoRec(&Rec, T, TVideoType::bsRtsp);
      if (getRtspMeInfo(T, &Rec)) {
        S = 1;
        CreateGate();
        S = 2;
        PostAppMessage(T, Reciever(this, &TYoutubeCtrl::PrepareRtspMe), 0);
        Notice.HandOn();
        S = 3;
      }
    } catch (...) {
      LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(%1)-%2").arg(Camera).arg(S));
    }
    return;
  }
  if (Class.Kind == TInputKind::ikDirect) {
    SetVideoType(TVideoType::bsDirect);
    FVideoUrl = T;
    FVideoCtrl->VideoIDBox->setText(T);
    // The user's own address, opened as typed.
    if (FWebBrowser) FWebBrowser->Navigate(QUrl::fromUserInput(T));
    return;
  }
  if (Class.Kind == TInputKind::ikEmpty) return;

  int S = 10;
  try {
    T = Class.VideoID;
    auto Rec = std::make_unique<TVideoRec>();
    const bool Embeddable = IsEmbeddable(T);
    InitVideoRec(Rec.get(), T, Embeddable ? TVideoType::bsInIFrame : TVideoType::bsInNoneIFrame);
    GetVideoDetails(Rec.get(), true);
    S = 11;
    FVideoUrl = T;
    FVideoCtrl->VideoIDBox->setText(T);
    FVideoCtrl->VideoTitle->setText(Rec->Title);
    FVideoCtrl->VideoLocation->setText(GetVideoLocation(T));
    FVideoCtrl->LivePanel->setVisible(Rec->Live);
    ShowThumbnail(Rec->Thumbnail);
    FMuted = FVideoCtrl->BtnMute->isChecked();
    FVolume = FVideoCtrl->InitVolume->value();
    S = 12;
    if (Embeddable) {
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareYoutubeVideo(FPlayerNo);
      SetVideoType(TVideoType::bsInIFrame);
      CreateGate();
      FWebBrowser->Navigate(QUrl(MakerServerUrl() + QStringLiteral("/quorvane/html/Youtube_v5_edge.html")));
      S = 13;
      FPendingRec = std::move(Rec);
      PostAppMessage(T, Reciever(this, &TYoutubeCtrl::LoadEmbededVideo), 4, FPendingRec.get());
      Notice.HandOn();
    } else {
      S = 20;
      OpenOnSitePage();
      S = 22;
      if (History != nullptr) History->Add(std::move(Rec));
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)-%1").arg(S));
  }
}

void TYoutubeCtrl::OpenOnSitePage() {
  SetVideoType(TVideoType::bsInNoneIFrame);
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->HidePopup(FPlayerNo);
  FWebBrowser->Navigate(QUrl(CurrentNetSettings().ShortLinks + QLatin1Char('/') + FVideoUrl));
}

void TYoutubeCtrl::LoadEmbededVideo(PAppMessage AppMessage) {
  const TNoticeCloser Notice(FPlayerNo);
  FIsGateBusy = true;
  try {
    const QString Quality = QualityForHeight(FWebBrowser ? FWebBrowser->View()->height() : 0);
    if (!FSimpleGate) CreateGate();
    const int Volume = FMuted ? 0 : FVideoCtrl->InitVolume->value();
    FSimpleGate->CallScript(LoadVideoScript(FVideoUrl, Volume, Quality));
    FVideoLoaded = true;
    if (AppMessage->Rec != nullptr && AppMessage->Rec == FPendingRec.get() && History != nullptr)
      History->Add(std::move(FPendingRec));
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadEmbededVideo"));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::PrepareRtspMe(PAppMessage AppMessage) {
  TNoticeCloser Notice(FPlayerNo);
  try {
    const QString Url = AppMessage->Text;
    const QString Page = GetTextFrom(Url);
    if (Page.isEmpty() || !Page.contains(QLatin1String("<video")) || !Page.contains(QLatin1String("var n_url"))) return;
    const TRtspMePage Camera = ParseRtspMePage(Page);
    FRtspMePosterUrl = Camera.PosterUrl;
    const QString Html = FillRtspMeTemplate(LoadTextFromResource(QStringLiteral("RtspMe_Edge")), Camera, FMuted,
                                            FVideoCtrl->InitVolume->value(), CurrentNetSettings().Cdn);
    FWebBrowser->NavigateToString(Html, QUrl(Url));
    if (const std::optional<QImage> Poster = GetBitmapFrom(Camera.PosterUrl); Poster && !Poster->isNull())
      ShowThumbnail(*Poster);
    FVideoCtrl->VideoIDBox->setText(Url);
    PostAppMessage(QStringLiteral("RtspMePlay"), Reciever(this, &TYoutubeCtrl::RtspMePlay), 4);
    Notice.HandOn();
    ArmReset();
    FDirect->StartCapture();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PrepareRtspMe"));
  }
}

void TYoutubeCtrl::RtspMePlay(PAppMessage) {
  const TNoticeCloser Notice(FPlayerNo);
  if (FSimpleGate) FSimpleGate->CallScript(QStringLiteral("playVideo()"));
}

void TYoutubeCtrl::ArmReset() {
  const int Minutes = Options != nullptr ? Options->General()->RtspMeResetInterval() : 0;
  if (Minutes < 1) {
    FResetTime = TDateTime();
    FResetTimer.stop();
    return;
  }
  FResetTime = IncSecond(Now(), qint64(Minutes) * 60 + qint64(FPlayerNo) * 30);
  FResetTimer.start();
}

void TYoutubeCtrl::ResetTimerOnTimer() {
  FResetTimer.stop();
  if (AppClosing) return;
  try {
    if (FVideoType == TVideoType::bsRtsp && FResetTime.Value > 0 && Now() > FResetTime) {
      const QString Url = FVideoUrl;
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareResetPlayer(FPlayerNo);
      PostAppMessage(Url, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 4);
      const int Minutes = Options != nullptr ? Options->General()->RtspMeResetInterval() : 0;
      FResetTime = Minutes < 1 ? TDateTime() : IncSecond(Now(), qint64(Minutes) * 60);
      LogDebug(QStringLiteral("Reset(%1)").arg(FPlayerNo));
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ResetTimerOnTimer"));
  }
  if (!AppClosing) FResetTimer.start();
}

void TYoutubeCtrl::LoadAndPlay(const QString& URL) {
  if (URL.isEmpty()) return;
  // A camera without stored settings is shown in the live web view.
  const QString Camera = QUrl(CurrentNetSettings().CameraService).host();
  if (FDirect->On() && !Camera.isEmpty() && URL.contains(Camera) &&
      (TransformHistory == nullptr || TransformHistory->FindData(URL) == nullptr))
    LeaveDirectView();
  FVideoCtrl->VideoIDBox->setText(URL);
  BtnVideoLoadOnClick();
}

void TYoutubeCtrl::DirectAccessTo(const QString& Filename) {
  PostAppMessage(Filename, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 0);
}

void TYoutubeCtrl::DirectAccessNow(PAppMessage AppMessage) {
  FVideoCtrl->VideoIDBox->setText(AppMessage->Text);
  FVideoUrl = AppMessage->Text;
  BtnVideoLoadOnClick();
}

// ------------------------------------------------- the start-up load, keeping

void TYoutubeCtrl::LoadFromOptions() {
  try {
    const std::optional<TPlayerDesk> Desk = LoadPlayerDesk(FPlayerNo);
    if (!Desk) return;
    FVideoCtrl->VideoIDBox->setText(Desk->VideoID);
    FVideoCtrl->InitVolume->setValue(Desk->Volume);
    const QString Id = FVideoCtrl->VideoIDBox->text();
    if (FAutoStart && !Id.isEmpty()) {
      FAutoStart = false;
      LogDebug(QStringLiteral("AutoStart(%1): %2").arg(FPlayerNo).arg(Id));
      PostAppMessage(Id, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 4 * FPlayerNo + 4);
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareAutoStart(FPlayerNo);
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadFromOptions"));
  }
}

void TYoutubeCtrl::SaveToOptions() { SavePlayerDesk(FPlayerNo, FVideoUrl, FVolume); }
