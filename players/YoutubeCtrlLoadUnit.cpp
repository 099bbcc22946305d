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
#include "players/LoadFailureUnit.h"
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
  // PlayerNo names the player whose notice this object closes; declare it first in a load step so
  // that early returns and exceptions both pass through the destructor.
  explicit TNoticeCloser(int PlayerNo) : FPlayerNo(PlayerNo) {}
  ~TNoticeCloser() {
    if (!FHandedOn && YoutubeVideoForm != nullptr) YoutubeVideoForm->HidePopup(FPlayerNo);
  }
  // A copy would run the destructor a second time and could close a notice that the first object
  // had already handed on.
  TNoticeCloser(const TNoticeCloser&) = delete;
  TNoticeCloser& operator=(const TNoticeCloser&) = delete;
  // Call this last, once the deferred step is under way: if starting that step throws, the flag is
  // still false and the notice closes.
  void HandOn() { FHandedOn = true; }

 private:
  int FPlayerNo;
  bool FHandedOn = false;
};

// A refusal to embed: 401 or 403 from the oEmbed endpoint (an answer of 128
// bytes or less is no failure at all).
bool IsEmbedRefusal(const TFetchFailure& Failure) {
  // A 403 gives true and the video goes on to the site's own page; a 500, or a failure of another
  // kind such as a time-out, gives false and ends the load.
  return Failure.Kind == TFetchFailureKind::ffStatus && (Failure.Status == 401 || Failure.Status == 403);
}

}  // namespace

// What a lookup of a load finds; made on the lookup thread, read on the main
// thread once handed over.
struct TYoutubeCtrl::TLookup {
  PLookupCancel Cancel;  // which lookup this is
  quint64 Serial = 0;    // its hand-over's number (FLookupSerial)
  QString Input;         // the video ID or the camera page's address
  TFetchFailure Failure;
  // A video of the site.
  bool Embeddable = false;
  std::unique_ptr<TVideoRec> Rec;  // none when the site did not answer
  TFetchFailure DetailsFailure;
  // A camera page.
  TCameraPageRead Camera;
};

// Makes a new token for each lookup, so that at most one is current. Tokens are compared by
// identity, which is how LookupDone recognises the answer of a lookup that has been replaced.
PLookupCancel TYoutubeCtrl::BeginLookup() {
  DropLookup();
  FLookupCancel = NewLookupCancel();
  return FLookupCancel;
}

void TYoutubeCtrl::DropLookup() {
  // The flag is raised before the pointer is let go, because afterwards the controller can no
  // longer reach it. The running lookup's closures hold their own reference, so the token outlives
  // this reset.
  if (FLookupCancel) FLookupCancel->store(true);
  FLookupCancel.reset();
  FLookupResult.reset();
}

void TYoutubeCtrl::LookupDone(const PLookupCancel& Cancel, std::shared_ptr<TLookup> Result,
                              void (TYoutubeCtrl::*Receiver)(PAppMessage)) {
  if (AppClosing || Cancel != FLookupCancel) return;  // superseded meanwhile
  Result->Cancel = Cancel;
  Result->Serial = ++FLookupSerial;
  FLookupResult = std::move(Result);
  if (!PostAppMessage(FLookupResult->Input, Reciever(this, Receiver), 0, nullptr, FLookupResult->Serial)) DropLookup();
}

std::shared_ptr<TYoutubeCtrl::TLookup> TYoutubeCtrl::TakeLookup(const PAppMessage& AppMessage) {
  if (!FLookupResult || AppMessage->Serial != FLookupResult->Serial || FLookupResult->Cancel != FLookupCancel)
    return nullptr;
  std::shared_ptr<TLookup> Result = std::move(FLookupResult);
  FLookupCancel.reset();
  return Result;
}

// An empty Text leaves the display and FLoadFailure as they were. Detail goes to the log only, in
// brackets after the text, as in "Player-2: text (detail)".
void TYoutubeCtrl::ShowLoadFailure(const QString& Text, const QString& Context, const QString& Detail) {
  if (AppClosing || Text.isEmpty()) return;
  FLoadFailure = Text;
  ShowFailureText();
  // Text and the detail go in through one two-string arg call, so a percent sign with a digit
  // inside Text is not taken for a placeholder.
  LogError(Context, QStringLiteral("Player-%1: %2%3").arg(FPlayerNo).arg(Text, Detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Detail)));
}

void TYoutubeCtrl::ShowFailureText() {
  const QString Wait = FRecovery.Text(FClock.NowMs());
  const QString Cell = Wait.isEmpty() ? FLoadFailure : FLoadFailure + QLatin1Char('\n') + Wait;
  const QString Panel = Wait.isEmpty() ? FLoadFailure : FLoadFailure + QStringLiteral(" - ") + Wait;
  FVideoCtrl->LoadFailure->setText(Panel);
  FVideoCtrl->LoadFailure->setToolTip(Panel);
  FVideoCtrl->LoadFailure->show();
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->ShowFailure(FPlayerNo, Cell);
}

void TYoutubeCtrl::ClearLoadFailure() {
  FLoadFailure.clear();
  FVideoCtrl->LoadFailure->clear();
  FVideoCtrl->LoadFailure->hide();
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->HideFailure(FPlayerNo);
}

// Settles direct view's mode first, then loads through CheckVideo. Requested is what the user
// asked for and On is what is in force; where they differ, the view is switched here. CheckVideo
// stands outside the try block, so an exception while switching is logged and the load still goes
// ahead.
void TYoutubeCtrl::BtnVideoLoadOnClick() {
  LogDebug(QStringLiteral("VideoLoad(%1): %2").arg(FPlayerNo).arg(FVideoCtrl->VideoIDBox->text()));
  try {
    const QString Text = FVideoCtrl->VideoIDBox->text();
    const QString Camera = QUrl(CurrentNetSettings().CameraService).host();
    // The host is empty when no usable service address is set, and every text contains the empty
    // string; without the first test any input would pass for a camera.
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
        // Direct view was asked for but the input is no camera, so the request is withdrawn and
        // the load goes on in the ordinary view.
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
  // The same content again (a reload of its own, the R key, the schedule)
  // keeps the player's sound; other content starts with the start volume.
  const bool Again = !T.isEmpty() && T == FVideoUrl;
  const int StartVolume = Again ? FVolume : FVideoCtrl->InitVolume->value();
  const bool StartMuted = Again && FMuted;
  InitWebBrowser();
  FVolume = StartVolume;
  FMuted = StartMuted;
  FVideoCtrl->BtnMute->setChecked(FMuted);
  ShowGauge();
  ClearLoadFailure();
  RecoveryLoadStarts(T);
  FVideoCtrl->VideoIDBox->setText(T);

  const TNetSettings Net = CurrentNetSettings();
  const QString Camera = QUrl(Net.CameraService).host();
  const TInputClass Class =
      ClassifyInput(T, Camera, QUrl(Net.VideoSite).authority(), QUrl(Net.ShortLinks).authority());

  if (Class.Kind == TInputKind::ikCamera) {
    try {
      SetVideoType(TVideoType::bsRtsp);
      FVideoUrl = T;
      FVideoCtrl->VideoIDBox->setText(T);
      FVideoCtrl->VideoLocation->setText(GetVideoLocation(T));
      ReadCamera(T);
      Notice.HandOn();
    } catch (...) {
      LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(%1)-%2").arg(Camera).arg(0));
    }
    return;
  }
  if (Class.Kind == TInputKind::ikDirect) {
    // The user's own address, opened as an address bar would, and only as
    // a web page: a script or data address would run in the program's page.
    const QUrl Page = WebPageAddress(T);
    if (Page.isEmpty()) {
      ShowLoadFailure(NotWebAddressText(), QStringLiteral("TYoutubeCtrl.CheckVideo"), T.left(80));
      return;
    }
    SetVideoType(TVideoType::bsDirect);
    FVideoUrl = T;
    FVideoCtrl->VideoIDBox->setText(T);
    if (FWebBrowser) FWebBrowser->Navigate(Page);
    return;
  }
  if (Class.Kind == TInputKind::ikEmpty) return;

  try {
    // The embeddability and details lookups (and the thumbnail's download
    // and save) run on a lookup thread; VideoLookedUp goes on.
    auto Result = std::make_shared<TLookup>();
    Result->Input = Class.VideoID;
    const PLookupCancel Cancel = BeginLookup();
    StartLookup(
        this, Cancel, QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)-10"),
        [Result] {
          const QString& Id = Result->Input;
          Result->Embeddable = IsEmbeddable(Id, &Result->Failure);
          // A refusal (401, 403, a short answer) goes on to the site's own
          // page; a site that does not answer ends the load here.
          if (Result->Failure.Failed() && !IsEmbedRefusal(Result->Failure)) return;
          Result->Failure = TFetchFailure();
          Result->Rec = std::make_unique<TVideoRec>();
          InitVideoRec(Result->Rec.get(), Id,
                       Result->Embeddable ? TVideoType::bsInIFrame : TVideoType::bsInNoneIFrame);
          GetVideoDetails(Result->Rec.get(), true, &Result->DetailsFailure);
        },
        [this, Cancel, Result] { LookupDone(Cancel, Result, &TYoutubeCtrl::VideoLookedUp); });
    Notice.HandOn();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)-10"));
  }
}

void TYoutubeCtrl::VideoLookedUp(PAppMessage AppMessage) {
  TNoticeCloser Notice(FPlayerNo);
  const std::shared_ptr<TLookup> Result = TakeLookup(AppMessage);
  if (!Result) return;
  const QString T = Result->Input;
  if (!Result->Rec) {
    ShowLoadFailure(FetchFailureText(TFailureSite::fsVideoSite, Result->Failure),
                    QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)"), Result->Failure.Detail);
    return;
  }
  if (Result->DetailsFailure.Failed())
    LogError(QStringLiteral("CommonUnit.GetVideoDetails"), Result->DetailsFailure.Detail);
  int S = 11;
  try {
    std::unique_ptr<TVideoRec> Rec = std::move(Result->Rec);
    const bool Embeddable = Result->Embeddable;
    FVideoUrl = T;
    FVideoCtrl->VideoIDBox->setText(T);
    FVideoCtrl->VideoTitle->setText(Rec->Title);
    FVideoCtrl->VideoLocation->setText(GetVideoLocation(T));
    FVideoCtrl->LivePanel->setVisible(Rec->Live);
    FLive = Rec->Live;
    ShowThumbnail(Rec->Thumbnail);
    S = 12;
    if (Embeddable) {
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareYoutubeVideo(FPlayerNo);
      SetVideoType(TVideoType::bsInIFrame);
      CreateGate();
      FWebBrowser->Navigate(QUrl(MakerServerUrl() + QStringLiteral("/quorvane/html/Youtube_v5_edge.html")));
      S = 13;
      FPendingRec = std::move(Rec);
      PostAppMessage(T, Reciever(this, &TYoutubeCtrl::LoadEmbededVideo), 4, nullptr, FLoadSerial);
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

void TYoutubeCtrl::ReadCamera(const QString& Url) {
  // The page and its poster, read once on a lookup thread; CameraLookedUp
  // goes on with them.
  auto Result = std::make_shared<TLookup>();
  Result->Input = Url;
  const PLookupCancel Cancel = BeginLookup();
  StartLookup(
      this, Cancel, QStringLiteral("TYoutubeCtrl.PrepareRtspMe"),
      [Result] { Result->Camera = ReadCameraPage(Result->Input, true); },
      [this, Cancel, Result] { LookupDone(Cancel, Result, &TYoutubeCtrl::CameraLookedUp); });
}

void TYoutubeCtrl::CameraLookedUp(PAppMessage AppMessage) {
  TNoticeCloser Notice(FPlayerNo);
  const std::shared_ptr<TLookup> Result = TakeLookup(AppMessage);
  if (!Result) return;
  // Without a page or a video on it nothing is shown and no reload is armed.
  const TCameraPageRead& Read = Result->Camera;
  if (!Read.Playable()) {
    const QString Context = QStringLiteral("TYoutubeCtrl.CheckVideo(%1)").arg(QUrl(CurrentNetSettings().CameraService).host());
    if (Read.Failure.Failed())
      ShowLoadFailure(FetchFailureText(TFailureSite::fsCamera, Read.Failure), Context, Read.Failure.Detail);
    else
      ShowLoadFailure(CameraPageText(Read.Check), Context, Result->Input);
    RecoveryFailed(FLoadFailure, true);
    return;
  }
  if (ShowCameraPage(Result->Input, Read)) Notice.HandOn();  // RtspMePlay closes it
}

// Needs FVideoUrl to hold the bare video ID already, since the address is the short-link base, a
// slash and that ID.
void TYoutubeCtrl::OpenOnSitePage() {
  SetVideoType(TVideoType::bsInNoneIFrame);
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->HidePopup(FPlayerNo);
  FWebBrowser->Navigate(QUrl(CurrentNetSettings().ShortLinks + QLatin1Char('/') + FVideoUrl));
}

void TYoutubeCtrl::LoadEmbededVideo(PAppMessage AppMessage) {
  // A load that a newer load or a reset replaced within the 4 s: its message
  // must not load its video into the newer content (nor close its notice).
  if (AppMessage->Serial != FLoadSerial || !FPendingRec || AppMessage->Text != FVideoUrl) return;
  const TNoticeCloser Notice(FPlayerNo);
  FIsGateBusy = true;
  try {
    const QString Quality = QualityForHeight(FWebBrowser ? FWebBrowser->View()->height() : 0);
    if (!FSimpleGate) CreateGate();
    const int Volume = FMuted ? 0 : FVolume;
    FSimpleGate->CallScript(LoadVideoScript(FVideoUrl, Volume, Quality));
    FVideoLoaded = true;
    FPlayerStartDueMs = FClock.NowMs() + qint64(PlayerStartSeconds) * 1000;
    if (History != nullptr) History->Add(std::move(FPendingRec));
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadEmbededVideo"));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::CheckPlayerStart() {
  if (FPlayerStartDueMs < 0 || FClock.NowMs() < FPlayerStartDueMs) return;
  FPlayerStartDueMs = -1;
  ShowLoadFailure(PlayerDidNotStartText(), QStringLiteral("TYoutubeCtrl.LoadEmbededVideo"), FVideoUrl);
}

void TYoutubeCtrl::PrepareRtspMe(PAppMessage AppMessage) {
  if (AppMessage->Serial == FLoadSerial) ReadCamera(AppMessage->Text);
}

void TYoutubeCtrl::RtspMePageRead(PAppMessage AppMessage) { CameraLookedUp(std::move(AppMessage)); }

bool TYoutubeCtrl::ShowCameraPage(const QString& Url, const TCameraPageRead& Read) {
  try {
    CreateGate();
    const TRtspMePage& Camera = Read.Page;
    FRtspMePosterUrl = Camera.PosterUrl;
    const QString Html = FillRtspMeTemplate(LoadTextFromResource(QStringLiteral("RtspMe_Edge")), Camera, FMuted,
                                            FVolume, CurrentNetSettings().Cdn);
    FWebBrowser->NavigateToString(Html, QUrl(Url));
    if (Read.Poster && !Read.Poster->isNull()) ShowThumbnail(*Read.Poster);
    FVideoCtrl->VideoIDBox->setText(Url);
    PostAppMessage(QStringLiteral("RtspMePlay"), Reciever(this, &TYoutubeCtrl::RtspMePlay), 4, nullptr, FLoadSerial);
    ArmReset();
    FDirect->StartCapture();
    return true;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PrepareRtspMe"));
    return false;
  }
}

void TYoutubeCtrl::RtspMePlay(PAppMessage AppMessage) {
  if (AppMessage->Serial != FLoadSerial) return;  // the page it was for has been replaced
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
  FResetTime = IncSecond(FClock.Now(), qint64(Minutes) * 60 + qint64(FPlayerNo) * 30);
  FResetTimer.start();
}

void TYoutubeCtrl::ResetTimerOnTimer() {
  FResetTimer.stop();
  if (AppClosing) return;
  try {
    if (FVideoType == TVideoType::bsRtsp && FResetTime.Value > 0 && FClock.Now() > FResetTime) {
      const QString Url = FVideoUrl;
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareResetPlayer(FPlayerNo);
      PostAppMessage(Url, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 4);
      const int Minutes = Options != nullptr ? Options->General()->RtspMeResetInterval() : 0;
      FResetTime = Minutes < 1 ? TDateTime() : IncSecond(FClock.Now(), qint64(Minutes) * 60);
      LogDebug(QStringLiteral("Reset(%1)").arg(FPlayerNo));
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ResetTimerOnTimer"));
  }
  if (!AppClosing) FResetTimer.start();
}

// Loads an address as if the user had typed it and pressed the button; an empty one changes
// nothing.
void TYoutubeCtrl::LoadAndPlay(const QString& URL) {
  if (URL.isEmpty()) return;
  // A camera without stored settings is shown in the live web view.
  const QString Camera = QUrl(CurrentNetSettings().CameraService).host();
  // A missing transform store counts as having no settings for the camera. Direct view must be
  // left before the button handler runs, which would otherwise keep it and call UseRecord for this
  // camera.
  if (FDirect->On() && !Camera.isEmpty() && URL.contains(Camera) &&
      (TransformHistory == nullptr || TransformHistory->FindData(URL) == nullptr))
    LeaveDirectView();
  FVideoCtrl->VideoIDBox->setText(URL);
  BtnVideoLoadOnClick();
}

// Goes through the message queue even without a delay, so the load runs after the caller has
// returned.
void TYoutubeCtrl::DirectAccessTo(const QString& Filename) {
  PostAppMessage(Filename, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 0);
}

// Common target of DirectAccessTo, the scheduled reload and the automatic start; the message's
// text is the ID or address to load.
void TYoutubeCtrl::DirectAccessNow(PAppMessage AppMessage) {
  FVideoCtrl->VideoIDBox->setText(AppMessage->Text);
  FVideoUrl = AppMessage->Text;
  BtnVideoLoadOnClick();
}

// ------------------------------------------------- the start-up load, keeping

void TYoutubeCtrl::LoadFromOptions() {
  // Restores the saved ID and volume; if nothing was saved, the controls keep their values.
  try {
    const std::optional<TPlayerDesk> Desk = LoadPlayerDesk(FPlayerNo);
    if (!Desk) return;
    FVideoCtrl->VideoIDBox->setText(Desk->VideoID);
    FVideoCtrl->InitVolume->setValue(Desk->Volume);
    const QString Id = FVideoCtrl->VideoIDBox->text();
    if (FAutoStart && !Id.isEmpty()) {
      // Cleared before posting, so the automatic start happens once even if the options are loaded
      // again.
      FAutoStart = false;
      LogDebug(QStringLiteral("AutoStart(%1): %2").arg(FPlayerNo).arg(Id));
      // The delay grows with the player number to spread the starts: 8 for player 1, 12 for player
      // 2, 16 for player 3.
      PostAppMessage(Id, Reciever(this, &TYoutubeCtrl::DirectAccessNow), 4 * FPlayerNo + 4);
      if (YoutubeVideoForm != nullptr) YoutubeVideoForm->PrepareAutoStart(FPlayerNo);
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadFromOptions"));
  }
}

// Keeps the address last taken up for loading and the current volume, not what stands unloaded in
// the ID box or in the initial volume box.
void TYoutubeCtrl::SaveToOptions() { SavePlayerDesk(FPlayerNo, FVideoUrl, FVolume); }
