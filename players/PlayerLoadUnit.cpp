#include "players/PlayerLoadUnit.h"

#include <QUrl>
#include <optional>

#include "bridge/EdgeGateUnit.h"
#include "players/DirectViewCtrlUnit.h"
#include "players/LoadFailureUnit.h"
#include "players/PlayerCommandsUnit.h"
#include "players/PlayerDeskUnit.h"
#include "players/PlayerInputUnit.h"
#include "players/PlayerRecoveryUnit.h"
#include "players/RtspMePageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "resources/ResourceUnit.h"
#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/VideoDetailsUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/LogUnit.h"

namespace {

// Closes a player's notice when a load step ends, unless the step handed the
// notice on to a deferred step that closes it (HandOn). Every way out of a
// load step (a page, a failure, nothing to load) thus closes what it opened.
class TNoticeCloser {
 public:
  explicit TNoticeCloser(TPlayerCell& Cell) : FCell(Cell) {}
  ~TNoticeCloser() {
    if (!FHandedOn) FCell.HideNotice();
  }
  TNoticeCloser(const TNoticeCloser&) = delete;
  TNoticeCloser& operator=(const TNoticeCloser&) = delete;
  void HandOn() { FHandedOn = true; }

 private:
  TPlayerCell& FCell;
  bool FHandedOn = false;
};

// A refusal to embed: 401 or 403 from the oEmbed endpoint (an answer of 128
// bytes or less is no failure at all).
bool IsEmbedRefusal(const TFetchFailure& Failure) {
  return Failure.Kind == TFetchFailureKind::ffStatus && (Failure.Status == 401 || Failure.Status == 403);
}

// A load the user picked from a list or a key, or one handed over, shows a
// camera without stored settings in the live web view.
bool LeavesDirectViewForNewCamera(TLoadOrigin Origin) {
  return Origin == TLoadOrigin::Menu || Origin == TLoadOrigin::CommandLine || Origin == TLoadOrigin::Key;
}

}  // namespace

// What a lookup of a load finds; made on the lookup thread, read on the main
// thread once handed over.
struct TPlayerLoad::TLookup {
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

TPlayerLoad::TPlayerLoad(TYoutubeCtrl& Player) : FPlayer(Player), FAutoStart(Player.Settings().Restore) {
  FResetTimer.setInterval(1000);
  connect(&FResetTimer, &QTimer::timeout, this, &TPlayerLoad::ResetTimerOnTimer);
}

TPlayerLoad::~TPlayerLoad() {
  DropLookup();
  FResetTimer.stop();
}

// ------------------------------------------------------------------ lookups

PLookupCancel TPlayerLoad::BeginLookup() {
  DropLookup();
  FLookupCancel = NewLookupCancel();
  return FLookupCancel;
}

void TPlayerLoad::DropLookup() {
  if (FLookupCancel) FLookupCancel->store(true);
  FLookupCancel.reset();
  FLookupResult.reset();
}

void TPlayerLoad::LookupDone(const PLookupCancel& Cancel, std::shared_ptr<TLookup> Result,
                             void (TPlayerLoad::*Receiver)(PAppMessage)) {
  if (AppClosing || Cancel != FLookupCancel) return;  // superseded meanwhile
  Result->Cancel = Cancel;
  Result->Serial = ++FLookupSerial;
  FLookupResult = std::move(Result);
  if (!FPlayer.Post(FLookupResult->Input, Reciever(this, Receiver), 0, FLookupResult->Serial)) DropLookup();
}

std::shared_ptr<TPlayerLoad::TLookup> TPlayerLoad::TakeLookup(const PAppMessage& AppMessage) {
  if (!FLookupResult || AppMessage->Serial != FLookupResult->Serial || FLookupResult->Cancel != FLookupCancel)
    return nullptr;
  std::shared_ptr<TLookup> Result = std::move(FLookupResult);
  FLookupCancel.reset();
  return Result;
}

void TPlayerLoad::Cancel() {
  DropLookup();
  FPendingRec.reset();
  FResetTimer.stop();
  ++FLoadSerial;
}

void TPlayerLoad::PostLoad(const QString& Text, TLoadOrigin Origin, int DelaySecond) {
  FPlayer.Post(Text,
               TAppReciever(this,
                            [this, Origin](PAppMessage Message) {
                              if (Message->Serial == FLoadSerial) FPlayer.Load({Message->Text, Origin});
                            }),
               DelaySecond, FLoadSerial);
}

// ----------------------------------------------------------------- the road

void TPlayerLoad::Load(const TLoadRequest& Request) {
  LogDebug(QStringLiteral("VideoLoad(%1): %2").arg(FPlayer.PlayerNo()).arg(Request.Text));
  if (Request.Text.isEmpty()) return;
  emit FPlayer.LoadStarted(Request);
  ChooseView(Request);
  CheckVideo(Request);
}

void TPlayerLoad::ChooseView(const TLoadRequest& Request) {
  TDirectViewCtrl& Direct = *FPlayer.FDirect;
  try {
    const QString& Text = Request.Text;
    const QString Camera = QUrl(FPlayer.Net().CameraService).host();
    const bool IsCamera = !Camera.isEmpty() && Text.contains(Camera);
    if (IsCamera && Request.DirectView && !Direct.On()) Direct.Request(true);
    if (LeavesDirectViewForNewCamera(Request.Origin) && Direct.On() && IsCamera && Direct.StoredRecord(Text) == nullptr)
      FPlayer.LeaveDirectView();
    // Anything but a camera leaves direct view first, so that it is seen.
    if (Direct.On() && !IsCamera) Direct.Request(false);
    if (Direct.Requested() != Direct.On()) {
      if (!Direct.Requested()) {
        FPlayer.LeaveDirectView();
      } else if (IsCamera) {
        Direct.SetOn(true);
        Direct.UseRecord(Text);
        FPlayer.SwitchView();
      } else {
        Direct.Request(false);
      }
    } else if (Direct.On()) {
      // Another camera in direct view: its own stored settings apply.
      Direct.UseRecord(Text);
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnVideoLoadOnClick"));
  }
}

void TPlayerLoad::CheckVideo(const TLoadRequest& Request) {
  TNoticeCloser Notice(FPlayer.Cell());
  const QString T = Request.Text;
  // The same content again (a reload of its own, the R key, the schedule)
  // keeps the player's sound; other content starts with the start volume.
  const bool Again = T == FPlayer.FVideoUrl;
  const bool Given = Request.Volume >= 0 && Request.Volume <= 100;
  const int StartVolume = Given ? Request.Volume : Again ? FPlayer.FVolume : FPlayer.FStartVolume;
  const bool StartMuted = Given ? Request.Muted : Again && FPlayer.FMuted;
  FPlayer.InitWebBrowser();
  FPlayer.SetSound(StartVolume, StartMuted);
  FPlayer.ClearLoadFailure();
  FPlayer.FRecovery->LoadStarts(Request.Origin == TLoadOrigin::Recovery);
  FPlayer.SetAddress(T);

  const TNetSettings Net = FPlayer.Net();
  const QString Camera = QUrl(Net.CameraService).host();
  const TInputClass Class = ClassifyInput(T, Camera, QUrl(Net.VideoSite).authority(), QUrl(Net.ShortLinks).authority());

  if (Class.Kind == TInputKind::ikCamera) {
    try {
      FPlayer.SetVideoType(TVideoType::bsRtsp);
      FPlayer.FVideoUrl = T;
      FPlayer.SetAddress(T);
      FPlayer.SetLocation(GetVideoLocation(T));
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
      FPlayer.ShowLoadFailure(NotWebAddressText(), QStringLiteral("TYoutubeCtrl.CheckVideo"), T.left(80));
      return;
    }
    FPlayer.SetVideoType(TVideoType::bsDirect);
    FPlayer.FVideoUrl = T;
    FPlayer.SetAddress(T);
    if (FPlayer.FWebBrowser) FPlayer.FWebBrowser->Navigate(Page);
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
          InitVideoRec(Result->Rec.get(), Id, Result->Embeddable ? TVideoType::bsInIFrame : TVideoType::bsInNoneIFrame);
          GetVideoDetails(Result->Rec.get(), true, &Result->DetailsFailure);
        },
        [this, Cancel, Result] { LookupDone(Cancel, Result, &TPlayerLoad::VideoLookedUp); });
    Notice.HandOn();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)-10"));
  }
}

void TPlayerLoad::VideoLookedUp(PAppMessage AppMessage) {
  TNoticeCloser Notice(FPlayer.Cell());
  const std::shared_ptr<TLookup> Result = TakeLookup(AppMessage);
  if (!Result) return;
  const QString T = Result->Input;
  if (!Result->Rec) {
    FPlayer.ShowLoadFailure(FetchFailureText(TFailureSite::fsVideoSite, Result->Failure),
                            QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)"), Result->Failure.Detail);
    return;
  }
  if (Result->DetailsFailure.Failed())
    LogError(QStringLiteral("CommonUnit.GetVideoDetails"), Result->DetailsFailure.Detail);
  int S = 11;
  try {
    std::unique_ptr<TVideoRec> Rec = std::move(Result->Rec);
    const bool Embeddable = Result->Embeddable;
    FPlayer.FVideoUrl = T;
    FPlayer.SetAddress(T);
    FPlayer.SetTitle(Rec->Title);
    FPlayer.SetLocation(GetVideoLocation(T));
    FPlayer.SetLive(Rec->Live);
    FPlayer.SetThumbnail(Rec->Thumbnail);
    S = 12;
    if (Embeddable) {
      FPlayer.Cell().ShowNotice(TCellNotice::VideoSite);
      FPlayer.SetVideoType(TVideoType::bsInIFrame);
      FPlayer.FCommands->CreateGate();
      FPlayer.FWebBrowser->Navigate(QUrl(MakerServerUrl() + QStringLiteral("/quorvane/html/Youtube_v5_edge.html")));
      S = 13;
      FPendingRec = std::move(Rec);
      FPlayer.Post(T, Reciever(this, &TPlayerLoad::LoadEmbededVideo), 4, FLoadSerial);
      Notice.HandOn();
    } else {
      S = 20;
      FPlayer.OpenOnSitePage();
      S = 22;
      if (FPlayer.FIn.History != nullptr) FPlayer.FIn.History->Add(std::move(Rec));
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.CheckVideo(youtube)-%1").arg(S));
  }
}

void TPlayerLoad::ReadCamera(const QString& Url) {
  // The page and its poster, read once on a lookup thread; CameraLookedUp
  // goes on with them.
  auto Result = std::make_shared<TLookup>();
  Result->Input = Url;
  const PLookupCancel Cancel = BeginLookup();
  StartLookup(
      this, Cancel, QStringLiteral("TYoutubeCtrl.PrepareRtspMe"),
      [Result] { Result->Camera = ReadCameraPage(Result->Input, true); },
      [this, Cancel, Result] { LookupDone(Cancel, Result, &TPlayerLoad::CameraLookedUp); });
}

void TPlayerLoad::CameraLookedUp(PAppMessage AppMessage) {
  TNoticeCloser Notice(FPlayer.Cell());
  const std::shared_ptr<TLookup> Result = TakeLookup(AppMessage);
  if (!Result) return;
  // Without a page or a video on it nothing is shown and no reload is armed.
  const TCameraPageRead& Read = Result->Camera;
  if (!Read.Playable()) {
    const QString Context = QStringLiteral("TYoutubeCtrl.CheckVideo(%1)").arg(QUrl(FPlayer.Net().CameraService).host());
    if (Read.Failure.Failed())
      FPlayer.ShowLoadFailure(FetchFailureText(TFailureSite::fsCamera, Read.Failure), Context, Read.Failure.Detail);
    else
      FPlayer.ShowLoadFailure(CameraPageText(Read.Check), Context, Result->Input);
    FPlayer.FRecovery->Failed(FPlayer.FLoadFailure, true);
    return;
  }
  if (ShowCameraPage(Result->Input, Read)) Notice.HandOn();  // RtspMePlay closes it
}

bool TPlayerLoad::ShowCameraPage(const QString& Url, const TCameraPageRead& Read) {
  try {
    FPlayer.FCommands->CreateGate();
    const TRtspMePage& Camera = Read.Page;
    FPlayer.FRtspMePosterUrl = Camera.PosterUrl;
    const QString Html = FillRtspMeTemplate(LoadTextFromResource(QStringLiteral("RtspMe_Edge")), Camera, FPlayer.FMuted,
                                            FPlayer.FVolume, FPlayer.Net().Cdn);
    FPlayer.FWebBrowser->NavigateToString(Html, QUrl(Url));
    if (Read.Poster && !Read.Poster->isNull()) FPlayer.SetThumbnail(*Read.Poster);
    FPlayer.SetAddress(Url);
    FPlayer.Post(QStringLiteral("RtspMePlay"), Reciever(this, &TPlayerLoad::RtspMePlay), 4, FLoadSerial);
    ArmReset();
    FPlayer.FDirect->StartCapture();
    return true;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PrepareRtspMe"));
    return false;
  }
}

void TPlayerLoad::LoadEmbededVideo(PAppMessage AppMessage) {
  // A load that a newer load or a reset replaced within the 4 s: its message
  // must not load its video into the newer content (nor close its notice).
  if (AppMessage->Serial != FLoadSerial || !FPendingRec || AppMessage->Text != FPlayer.FVideoUrl) return;
  const TNoticeCloser Notice(FPlayer.Cell());
  TPlayerCommands& Commands = *FPlayer.FCommands;
  Commands.SetBusy(true);
  try {
    const QString Quality = QualityForHeight(FPlayer.FWebBrowser ? FPlayer.FWebBrowser->View()->height() : 0);
    if (!Commands.Gate()) Commands.CreateGate();
    const int Volume = FPlayer.FMuted ? 0 : FPlayer.FVolume;
    Commands.Gate()->CallScript(LoadVideoScript(FPlayer.FVideoUrl, Volume, Quality));
    Commands.SetVideoLoaded(true);
    FPlayer.FRecovery->ExpectPlayerStart();
    if (FPlayer.FIn.History != nullptr) FPlayer.FIn.History->Add(std::move(FPendingRec));
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadEmbededVideo"));
  }
  Commands.SetBusy(false);
}

void TPlayerLoad::RtspMePlay(PAppMessage AppMessage) {
  if (AppMessage->Serial != FLoadSerial) return;  // the page it was for has been replaced
  const TNoticeCloser Notice(FPlayer.Cell());
  if (TEdgeGate* Gate = FPlayer.FCommands->Gate()) Gate->CallScript(QStringLiteral("playVideo()"));
}

// ------------------------------------------------------- the scheduled reload

void TPlayerLoad::ArmReset() {
  const int Minutes = FPlayer.Settings().ResetMinutes;
  if (Minutes < 1) {
    FResetTime = TDateTime();
    FResetTimer.stop();
    return;
  }
  FResetTime = IncSecond(FPlayer.FClock.Now(), qint64(Minutes) * 60 + qint64(FPlayer.PlayerNo()) * 30);
  FResetTimer.start();
}

void TPlayerLoad::ResetTimerOnTimer() {
  FResetTimer.stop();
  if (AppClosing) return;
  try {
    if (FPlayer.FVideoType == TVideoType::bsRtsp && FResetTime.Value > 0 && FPlayer.FClock.Now() > FResetTime) {
      FPlayer.Cell().ShowNotice(TCellNotice::ScheduledReset);
      PostLoad(FPlayer.FVideoUrl, TLoadOrigin::Schedule, 4);
      const int Minutes = FPlayer.Settings().ResetMinutes;
      FResetTime = Minutes < 1 ? TDateTime() : IncSecond(FPlayer.FClock.Now(), qint64(Minutes) * 60);
      LogDebug(QStringLiteral("Reset(%1)").arg(FPlayer.PlayerNo()));
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ResetTimerOnTimer"));
  }
  if (!AppClosing) FResetTimer.start();
}

// ------------------------------------------------- the start-up load, keeping

void TPlayerLoad::LoadFromOptions() {
  try {
    const std::optional<TPlayerDesk> Desk = LoadPlayerDesk(FPlayer.PlayerNo());
    if (!Desk) return;
    FPlayer.SetAddress(Desk->VideoID);
    FPlayer.SetStartVolume(Desk->Volume);
    if (FAutoStart && !Desk->VideoID.isEmpty()) {
      FAutoStart = false;
      LogDebug(QStringLiteral("AutoStart(%1): %2").arg(FPlayer.PlayerNo()).arg(Desk->VideoID));
      PostLoad(Desk->VideoID, TLoadOrigin::Restore, RestoreDelaySeconds(FPlayer.PlayerNo()));
      FPlayer.Cell().ShowNotice(TCellNotice::AutoStart);
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.LoadFromOptions"));
  }
}

void TPlayerLoad::SaveToOptions() { SavePlayerDesk(FPlayer.PlayerNo(), FPlayer.FVideoUrl, FPlayer.FVolume); }
