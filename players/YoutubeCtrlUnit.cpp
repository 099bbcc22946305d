#include "players/YoutubeCtrlUnit.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <stdexcept>

#include "bridge/EdgeGateUnit.h"
#include "widgets/WidgetLookUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/DirectViewCtrlUnit.h"
#include "players/LoadFailureUnit.h"
#include "players/PlayerInputUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"
#include "sources/CommonUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/LogUnit.h"

THistory* History = nullptr;

namespace {

constexpr int StopVideoDelay = 4;

}  // namespace

QString PlayerStateName(TPlayerState State) {
  switch (State) {
    case TPlayerState::psUnstarted: return QStringLiteral("Unstarted,");
    case TPlayerState::psEnded: return QStringLiteral("Ended");
    case TPlayerState::psPlaying: return QStringLiteral("Playing");
    case TPlayerState::psPaused: return QStringLiteral("Paused");
    case TPlayerState::psBuffering: return QStringLiteral("Buffering");
    case TPlayerState::ps_4: return QStringLiteral("_4");
    case TPlayerState::psCued: return QStringLiteral("Cued");
    case TPlayerState::psReady: return QStringLiteral("Ready");
    case TPlayerState::psNone: return QStringLiteral("None");
  }
  return QString();
}

QRgb PlayerStateColor(TPlayerState State) {
  switch (State) {
    case TPlayerState::psUnstarted: return 0xFFD3D3D3;
    case TPlayerState::psEnded: return 0xFFC0C0C0;
    case TPlayerState::psPlaying: return 0xFF00CC00;
    case TPlayerState::psPaused: return 0xFFFFA500;
    case TPlayerState::psBuffering: return 0xFFC0C0C0;
    case TPlayerState::ps_4: return 0xFFFF0000;
    case TPlayerState::psCued: return 0xFFC0C0C0;
    case TPlayerState::psReady: return 0xFF0000FF;
    case TPlayerState::psNone: return 0xFFFFFFFF;
  }
  return 0xFFFFFFFF;
}

// ----------------------------------------------------------------- lifecycle

TYoutubeCtrl::TYoutubeCtrl(const TProgramClock& Clock) : FClock(Clock), FDirect(std::make_unique<TDirectViewCtrl>()) {
  FResetTimer.setInterval(1000);
  connect(&FResetTimer, &QTimer::timeout, this, &TYoutubeCtrl::ResetTimerOnTimer);
  FWatchTimer.setInterval(1000);
  connect(&FWatchTimer, &QTimer::timeout, this, &TYoutubeCtrl::WatchTimerOnTimer);
  FWatchTimer.start();
  FVolumeNoteTimer.setSingleShot(true);
  FVolumeNoteTimer.setInterval(TYoutubeVideoForm::CellNoteMs);
  connect(&FVolumeNoteTimer, &QTimer::timeout, this, [this] {
    if (FVideoCtrl != nullptr) FVideoCtrl->VolumeNote->hide();
  });
}

TYoutubeCtrl::~TYoutubeCtrl() {
  DropLookup();
  FreeGate();
  FResetTimer.stop();
  FWatchTimer.stop();
  delete FWebBrowser.data();
  // The pipeline joins its worker before the windows it paints into go.
  FDirect->DropPipeline();
}

const TBridgeCallTable& TYoutubeCtrl::BridgeCalls() const {
  static const TBridgeCallTable Table{{BridgeCall("PlayerStateChanged", &TYoutubeCtrl::PlayerStateChanged),
                                       BridgeCall("PlayerReady", &TYoutubeCtrl::PlayerReady),
                                       BridgeCall("OnError", &TYoutubeCtrl::OnError),
                                       BridgeCall("StreamError", &TYoutubeCtrl::StreamError),
                                       BridgeCall("PlayerProgress", &TYoutubeCtrl::PlayerProgress),
                                       BridgeCall("ScriptLoaded", &TYoutubeCtrl::ScriptLoaded)}};
  return Table;
}

void TYoutubeCtrl::Init(int PlayerNo, PVideoCtrls VideoCtrl, PDirectViewCtrls DirectViewCtrls, bool AutoStart) {
  LogDebug(QStringLiteral("TYoutubeCtrl.Init - %1").arg(PlayerNo));
  if (FWebBrowser) return;
  try {
    FPlayerNo = PlayerNo;
    FVideoCtrl = VideoCtrl;
    FAutoStart = AutoStart;

    CreateCellBrowser();

    connect(FVideoCtrl->BtnPlay, &QToolButton::clicked, this, &TYoutubeCtrl::BtnPlayOnClick);
    connect(FVideoCtrl->BtnPause, &QToolButton::clicked, this, &TYoutubeCtrl::BtnPauseOnClick);
    connect(FVideoCtrl->BtnStop, &QToolButton::clicked, this, &TYoutubeCtrl::BtnStopOnClick);
    connect(FVideoCtrl->BtnVolumeDown, &QToolButton::clicked, this, &TYoutubeCtrl::BtnVolumeDownOnClick);
    connect(FVideoCtrl->BtnVolumeUp, &QToolButton::clicked, this, &TYoutubeCtrl::BtnVolumeUpOnClick);
    connect(FVideoCtrl->BtnMute, &QToolButton::clicked, this, &TYoutubeCtrl::BtnMuteOnClick);
    connect(FVideoCtrl->BtnClearID, &QAction::triggered, this, [this] { FVideoCtrl->VideoIDBox->clear(); });
    connect(FVideoCtrl->BtnVideoLoad, &QToolButton::clicked, this, &TYoutubeCtrl::BtnVideoLoadOnClick);
    // Enter in the box loads, as the load button does (which is off while the box is empty).
    connect(FVideoCtrl->VideoIDBox, &QLineEdit::returnPressed, this, [this] {
      if (FVideoCtrl->BtnVideoLoad->isEnabled()) BtnVideoLoadOnClick();
    });
    FVideoCtrl->BtnVideoLoad->setIcon(WindowImage(ImageIndex::LoadEnabled));
    connect(FVideoCtrl->VideoIDBox, &QLineEdit::textChanged, this, &TYoutubeCtrl::VideoIDBoxOnChangeTracking);
    FDirect->Init(DirectViewCtrls);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.Init"));
  }
  InitWebBrowser();
  SetVideoType(TVideoType::bsNone);
}

void TYoutubeCtrl::VideoIDBoxOnChangeTracking() {
  const QSignalBlocker Quiet(FVideoCtrl->VideoIDBox);
  const bool HasText = !FVideoCtrl->VideoIDBox->text().isEmpty();
  FVideoCtrl->BtnVideoLoad->setEnabled(HasText);
  FVideoCtrl->BtnVideoLoad->setIcon(WindowImage(HasText ? ImageIndex::LoadEnabled : ImageIndex::LoadDisabled));
}

void TYoutubeCtrl::CreateGate() {
  FSimpleGate = std::make_unique<TEdgeGate>(this, FWebBrowser.data(), QStringLiteral("delphi"), FPlayerNo);
}

void TYoutubeCtrl::FreeGate() { FSimpleGate.reset(); }

void TYoutubeCtrl::ShowThumbnail(const QImage& Picture) {
  const QImage& Shown = Picture.isNull() ? NoImageBitmap : Picture;
  if (Shown.isNull()) return FVideoCtrl->Thumbnail->clear();
  FVideoCtrl->Thumbnail->setPixmap(QPixmap::fromImage(Shown).scaled(FVideoCtrl->Thumbnail->size(),
                                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TYoutubeCtrl::CreateCellBrowser() {
  // The web view covers the player's cell and follows it.
  QWidget* Cell = FVideoCtrl->WebBrowserBase;
  FWebBrowser = new TEdgeBrowser(Cell);
  FWebBrowser->ShowIn(Cell);
}

void TYoutubeCtrl::Reset() {
  // A lookup in flight is dropped with its notice.
  const bool Waiting = LookingUp();
  if (FDirect->On()) LeaveDirectView();
  InitWebBrowser();
  ClearLoadFailure();
  FRecovery.Clear();
  FRecoveryReload.clear();
  DropLookAtSource();
  if (Waiting && YoutubeVideoForm != nullptr) YoutubeVideoForm->HidePopup(FPlayerNo);
}

void TYoutubeCtrl::InitWebBrowser() {
  LogDebug(QStringLiteral("InitWebBrowser(%1)").arg(FPlayerNo));
  try {
    FIsGateBusy = false;
    FVideoLoaded = false;
    DropLookup();
    FreeGate();
    FPendingRec.reset();
    ++FLoadSerial;
    PlayerStateChangedNow(TPlayerState::psNone);  // a white gauge
    FVideoType = TVideoType::bsNone;
    FLive = false;
    const QString Base = MakerServerUrl();
    if (FWebBrowser && !Base.isEmpty()) FWebBrowser->Navigate(QUrl(Base + QStringLiteral("/quorvane/html/about-blank.html")));
    FVideoCtrl->BtnMute->setChecked(false);
    ShowThumbnail(QImage());
    FVideoUrl.clear();
    FVideoCtrl->VideoIDBox->clear();
    FVideoCtrl->VideoTitle->clear();
    FVideoCtrl->VideoLocation->clear();
    FVideoCtrl->LivePanel->hide();
    FVideoCtrl->EmbedPanel->hide();
    FResetTimer.stop();
    FMuted = false;
    FVolume = -1;  // so that SetVolume(50) applies
    SetVolume(50);
    FRtspMePosterUrl.clear();
    FDirect->ClearCounter();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.InitWebBrowser"));
  }
}

void TYoutubeCtrl::SetVideoType(TVideoType VideoType) {
  FResetTimer.stop();
  if (VideoType == FVideoType) return;
  try {
    FVideoType = VideoType;
    const TPageLook Look = PlayerPageFor(VideoType).Look();
    FVideoCtrl->FrameState->setProperty("HintShown", Look.StateHint);
    if (!Look.StateHint) FVideoCtrl->FrameState->setToolTip(QString());
    FVideoCtrl->BtnMute->setChecked(FMuted);
    FVideoCtrl->ButtonPanel->setEnabled(Look.Commands);
    if (!Look.StateColour) SetFillColor(FVideoCtrl->GaugeState, 0xFFFFFFFF);
    if (Look.ClearThumbnail) ShowThumbnail(QImage());
    if (Look.ClearText) {
      FVideoCtrl->VideoIDBox->clear();
      FVideoCtrl->VideoTitle->clear();
    }
    if (Look.HideLive) FVideoCtrl->LivePanel->hide();
    FVideoCtrl->EmbedPanel->setVisible(Look.EmbedPanel);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SetVideoType"));
  }
}

void TYoutubeCtrl::FreeBrowser() {
  try {
    DropLookup();
    FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
  } catch (...) {
  }
}

void TYoutubeCtrl::ShowLocation() {
  if (FVideoCtrl != nullptr && !FVideoUrl.isEmpty()) FVideoCtrl->VideoLocation->setText(GetVideoLocation(FVideoUrl));
}

// ------------------------------------------------------------ copy commands

void TYoutubeCtrl::CopyThumbnail() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo || History == nullptr) return;
  if (const QImage* Picture = History->GetThumbnail(FVideoUrl)) CopyBitmapToClipboard(Picture);
}

void TYoutubeCtrl::CopyVideoTitle() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo) return;
  CopyTextToClipboard(FVideoCtrl->VideoTitle->text());
}

void TYoutubeCtrl::CopyVideoUrl() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo) {
    CopyTextToClipboard(FVideoUrl);
  } else {
    CopyTextToClipboard(CurrentNetSettings().VideoSite + QStringLiteral("/watch?v=") + FVideoUrl);
  }
}

// ------------------------------------------------------- commands and states

void TYoutubeCtrl::RunScript(const QString& Script) {
  if (FWebBrowser) FWebBrowser->ExecuteScript(Script);
}

void TYoutubeCtrl::BtnPlayOnClick() {
  try {
    // A command the page declines leaves the busy guard as it was.
    if (!PlayerPageFor(FVideoType).Play(*this)) return;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnPlayOnClick"));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::BtnPauseOnClick() {
  const TPlayerPage& Page = PlayerPageFor(FVideoType);
  try {
    if (!Page.Pause(*this)) return;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnPauseOnClick") + QLatin1String(Page.ContextSuffix()));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::BtnMuteOnClick() {
  FMuted = !FMuted;
  const TPlayerPage& Page = PlayerPageFor(FVideoType);
  try {
    Page.Mute(*this, FMuted);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnMuteOnClick") + QLatin1String(Page.ContextSuffix()));
  }
  FIsGateBusy = false;
  FVideoCtrl->BtnMute->setChecked(FMuted);
}

void TYoutubeCtrl::StepVolume(int Delta, const char* Context) {
  if (FIsGateBusy) return;
  FIsGateBusy = true;
  try {
    SetVolume(FVolume + Delta);
    ShowVolumeNote();
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::ShowVolumeNote() {
  // Also at either end, so that a step that changes nothing says why.
  const QString Text = QStringLiteral("Volume %1").arg(FVolume);
  FVideoCtrl->VolumeNote->setText(Text);
  FVideoCtrl->VolumeNote->show();
  FVolumeNoteTimer.start();
  if (YoutubeVideoForm != nullptr) YoutubeVideoForm->ShowCellNote(FPlayerNo, Text);
}

void TYoutubeCtrl::BtnVolumeDownOnClick() { StepVolume(-10, "TYoutubeCtrl.BtnVolumeDownOnClick"); }

void TYoutubeCtrl::BtnVolumeUpOnClick() { StepVolume(10, "TYoutubeCtrl.BtnVolumeUpOnClick"); }

void TYoutubeCtrl::SetVolume(int Volume) {
  if (Volume == FVolume || Volume < 0 || Volume > 100) return;
  try {
    FVolume = Volume;
    if (PlayerPageFor(FVideoType).SetVolume(*this, FVolume)) ShowGauge();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SetVolume"));
  }
}

void TYoutubeCtrl::ShowGauge() {
  QFrame* Frame = FVideoCtrl->FrameState;
  const int Height = int(std::lround(FVolume / 100.0 * Frame->height()));
  FVideoCtrl->GaugeState->setGeometry(0, Frame->height() - Height, Frame->width(), Height);
  ShowStateHint();
}

void TYoutubeCtrl::ShowStateHint() {
  FVideoCtrl->FrameState->setToolTip(PlayerStateName(FPlayerState) + QStringLiteral(" Volume:%1/100").arg(FVolume));
}

void TYoutubeCtrl::PlayerStateChangedNow(TPlayerState State) {
  FPlayerStartDueMs = -1;  // the embedded player is there (or the player is cleared)
  try {
    FPlayerState = State;
    FRecovery.State(FClock.NowMs(), State);
    if (State == TPlayerState::psPlaying && !FLoadFailure.isEmpty()) ClearLoadFailure();
    SetFillColor(FVideoCtrl->GaugeState, PlayerStateColor(State));
    // Live content that ends is loaded again (after the page's own restart
    // had its chance); an ordinary video is cleared 4 s later.
    if (State == TPlayerState::psEnded && LiveContent())
      RecoveryFailed(QStringLiteral("Stream ended"), true);
    else if (State == TPlayerState::psEnded)
      PostAppMessage(QStringLiteral("StopVideo"), Reciever(this, &TYoutubeCtrl::StopVideo), StopVideoDelay);
    ShowStateHint();
    if (State == TPlayerState::psEnded || State == TPlayerState::psReady)
      LogDebug(QStringLiteral("Player-%1: %2").arg(FPlayerNo).arg(PlayerStateName(State)));
    emit StateChanged(State);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PlayerStateChangedNow"));
  }
}

void TYoutubeCtrl::StopVideo(PAppMessage) {
  if (FPlayerState == TPlayerState::psEnded) InitWebBrowser();
}

void TYoutubeCtrl::PlayerStateChanged(int State) {
  if (AppClosing) return;
  try {
    // Codes outside the state table are not states.
    if (State < -1 || State > 5) throw std::out_of_range("player state code out of range");
    PlayerStateChangedNow(TPlayerState(State + 1));
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PlayerStateChanged"));
  }
}

void TYoutubeCtrl::PlayerReady() { PlayerStateChangedNow(TPlayerState::psReady); }

void TYoutubeCtrl::OnError(int Code) {
  if (AppClosing) return;
  FPlayerStartDueMs = -1;
  if (IsEmbeddingRefusal(Code) && FVideoType == TVideoType::bsInIFrame && !FVideoUrl.isEmpty()) {
    // The video refuses to play embedded although its oEmbed answer let it
    // through: it goes on on the site's own page, its history entry stays.
    LogDebug(QStringLiteral("Player-%1: Error(%2) - not playable embedded, opened on the site's page")
                 .arg(FPlayerNo)
                 .arg(Code));
    try {
      FIsGateBusy = false;
      FVideoLoaded = false;
      FreeGate();
      PlayerStateChangedNow(TPlayerState::psNone);
      OpenOnSitePage();
    } catch (...) {
      LogException(QStringLiteral("TYoutubeCtrl.OnError"));
    }
    return;
  }
  LogDebug(QStringLiteral("Player-%1: Error(%2)").arg(FPlayerNo).arg(Code));
  InitWebBrowser();
  ShowLoadFailure(PlayerErrorText(Code), QStringLiteral("TYoutubeCtrl.OnError"));
}

void TYoutubeCtrl::StreamError(int Code) {
  if (AppClosing || FVideoType != TVideoType::bsRtsp) return;
  // The page keeps trying; the text goes once it plays again.
  if (FLoadFailure == StreamErrorText(Code)) return;
  ShowLoadFailure(StreamErrorText(Code), QStringLiteral("TYoutubeCtrl.StreamError"), FVideoUrl);
  RecoveryFailed(StreamErrorText(Code));
}

// --------------------------------------------------------------- direct view

bool TYoutubeCtrl::DirectView() const { return FDirect->On(); }

PRtSpMeData TYoutubeCtrl::DirectViewRec() const { return FDirect->Rec(); }

TDirectView* TYoutubeCtrl::DirectViewPipeline() const { return FDirect->Pipeline(); }

QWidget* TYoutubeCtrl::PaintBox() const { return FDirect->PaintBox(); }


void TYoutubeCtrl::SwithDirectView() {
  if (FVideoType != TVideoType::bsRtsp) return;
  try {
    if (IsPlaying()) BtnPauseOnClick();
    FDirect->Request(!FDirect->On());
    FVideoCtrl->VideoIDBox->setText(FVideoUrl);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwithDirectView"));
    return;
  }
  BtnVideoLoadOnClick();
}

void TYoutubeCtrl::LeaveDirectView() {
  FDirect->Leave();
  SwitchView();
}

void TYoutubeCtrl::SwitchView() {
  try {
    FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
    // A pipeline left from before goes first (its worker is joined).
    FDirect->DropPipeline();
    if (FDirect->On()) {
      LogDebug(QStringLiteral("SwitchView - DirectView"));
      // The web view renders in the pipeline's off-screen window.
      FWebBrowser = new TEdgeBrowser(this);
      FDirect->Start(FPlayerNo, FWebBrowser.data(), FVideoCtrl->WebBrowserBase);
    } else {
      LogDebug(QStringLiteral("SwitchView - not DirectView"));
      CreateCellBrowser();
      FDirect->Stopped();
    }
    FDirect->Request(FDirect->On());
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwitchView"));
  }
}

void TYoutubeCtrl::ShowTransformSettingDialog() { FDirect->OpenTransformTool(FRtspMePosterUrl); }

void TYoutubeCtrl::BitmapToClipboard() {
  try {
    QImage Picture;
    if (FDirect->On() && FDirect->Pipeline())
      Picture = FDirect->Screenshot();
    else if (FWebBrowser)
      Picture = FWebBrowser->Grab();
    if (Picture.width() > 0) CopyBitmapToClipboard(&Picture);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BitmapToClipboard"));
  }
}
