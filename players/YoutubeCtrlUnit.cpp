/*
 * Holds the state of one video player (address, title, sound, player state, failure text) and
 * announces changes to it by signals. Loading, page commands, failure recovery and direct view are
 * left to four helpers, and the methods here tie them together. Calls from the page arrive through
 * the bridge table, and the state codes among them become a player state in PlayerStateChangedNow,
 * which informs recovery, clears or reports failures and then signals. InitWebBrowser is the
 * common way back to an empty player. The gate goes before its browser wherever a browser is
 * deleted.
 */
#include "players/YoutubeCtrlUnit.h"

#include <QUrl>
#include <stdexcept>

#include "bridge/EdgeGateUnit.h"
#include "players/DirectViewCtrlUnit.h"
#include "players/LoadFailureUnit.h"
#include "players/PlayerInputUnit.h"
#include "players/PlayerCommandsUnit.h"
#include "players/PlayerLoadUnit.h"
#include "players/PlayerRecoveryUnit.h"
#include "sources/CommonUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/LogUnit.h"

namespace {

// Seconds from an ordinary video's end until StopVideo looks at the player.
constexpr int StopVideoDelay = 4;

// The cell of a player made without one: no widget, nothing shown.
class TNoCell : public TPlayerCell {
 public:
  // CreateCellBrowser passes this null on as the browser's host, so a player without a cell still
  // gets a web view.
  QWidget* Host() const override { return nullptr; }
  void ShowNotice(TCellNotice) override {}
  void HideNotice() override {}
  void ShowFailure(const QString&) override {}
  void HideFailure() override {}
  void ShowNote(const QString&) override {}
  bool Drawn() const override { return true; }
};

}  // namespace

// The switch has no default, so a compiler can warn when a new state is not listed; a value
// outside the list gives an empty name.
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

// Colours are 0xAARRGGBB with full alpha, so 0xFF00CC00 is opaque green. A value outside the list
// gets the same white as psNone.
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

TYoutubeCtrl::TYoutubeCtrl(TPlayerInputs Inputs) : FIn(std::move(Inputs)), FClock(*FIn.Clock) {
  // The clock was already taken from *FIn.Clock in the initializer list, so the inputs must carry
  // one.
  LogDebug(QStringLiteral("TYoutubeCtrl.Init - %1").arg(FIn.PlayerNo));
  // The helpers are made before InitWebBrowser runs, because it calls all four of them, recovery
  // by way of PlayerStateChangedNow. Each of the first three gets this object while it is still
  // being built, so their constructors cannot count on the helpers made after them.
  FCommands = std::make_unique<TPlayerCommands>(*this);
  FLoad = std::make_unique<TPlayerLoad>(*this);
  FRecovery = std::make_unique<TPlayerRecovery>(*this);
  // The frame rate is handed over as a function, so each call reads the settings as they are then
  // and not as they were at construction.
  FDirect = std::make_unique<TDirectViewCtrl>(FIn.Transforms, [this] { return Settings().FrameRate; });
  try {
    // A browser that cannot be made is logged and the player lives on without one; InitWebBrowser
    // tests FWebBrowser before it navigates.
    CreateCellBrowser();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.Init"));
  }
  InitWebBrowser();
  // InitWebBrowser has already set bsNone, so this normally stops the reset timer and returns at
  // the equality test.
  SetVideoType(TVideoType::bsNone);
}

// The load is cancelled first and the gate freed before the browser, the same order as in
// FreeBrowser.
TYoutubeCtrl::~TYoutubeCtrl() {
  FLoad->Cancel();
  FCommands->FreeGate();
  delete FWebBrowser.data();
  // The pipeline joins its worker before the windows it paints into go.
  FDirect->DropPipeline();
}

TPlayerCell& TYoutubeCtrl::Cell() const {
  // One object serves all players without a cell, which works because TNoCell keeps no state.
  static TNoCell None;
  return FIn.Cell != nullptr ? *FIn.Cell : None;
}

const TBridgeCallTable& TYoutubeCtrl::BridgeCalls() const {
  // The table holds member function pointers and no object, so a single static table, built at the
  // first call, fits every instance.
  static const TBridgeCallTable Table{{BridgeCall("PlayerStateChanged", &TYoutubeCtrl::PlayerStateChanged),
                                       BridgeCall("PlayerReady", &TYoutubeCtrl::PlayerReady),
                                       BridgeCall("OnError", &TYoutubeCtrl::OnError),
                                       BridgeCall("StreamError", &TYoutubeCtrl::StreamError),
                                       BridgeCall("PlayerProgress", &TYoutubeCtrl::PlayerProgress),
                                       BridgeCall("ScriptLoaded", &TYoutubeCtrl::ScriptLoaded)}};
  return Table;
}

void TYoutubeCtrl::CreateCellBrowser() {
  // The web view covers the player's cell and follows it.
  QWidget* Host = Cell().Host();
  FWebBrowser = new TEdgeBrowser(Host);
  FWebBrowser->ShowIn(Host);
}

// Brings the player back to empty: cancels the load, drops the commands, shows the blank page and
// resets each shown value. FLoadFailure is not touched, so a caller that wants the message gone
// calls ClearLoadFailure, as Reset does.
void TYoutubeCtrl::InitWebBrowser() {
  LogDebug(QStringLiteral("InitWebBrowser(%1)").arg(FIn.PlayerNo));
  try {
    FLoad->Cancel();
    FCommands->Clear();
    // Goes through the normal state path so that recovery and the listeners hear of it. psNone is
    // neither an end nor playing, so it starts no reload, posts no StopVideo and clears no failure
    // text.
    PlayerStateChangedNow(TPlayerState::psNone);  // a white gauge
    // Set directly, since SetVideoType would return early for an equal type and otherwise clear
    // only what the look asks for; here everything is cleared whatever the type was.
    FVideoType = TVideoType::bsNone;
    const QString Base = MakerServerUrl();
    // Without a server address there is no blank page to go to; the remaining values are still
    // reset.
    if (FWebBrowser && !Base.isEmpty())
      FWebBrowser->Navigate(QUrl(Base + QStringLiteral("/quorvane/html/about-blank.html")));
    SetThumbnail(QImage());
    // From here on the address is lost, so a caller that still needs it must copy it beforehand.
    FVideoUrl.clear();
    SetAddress(QString());
    SetTitle(QString());
    SetLocation(QString());
    SetLive(false);
    TPageLook Blank = PlayerPageFor(TVideoType::bsNone).Look();
    emit LookChanged(Blank);
    // Volume 50 with the sound on; FStartVolume keeps its value.
    SetSound(50, false);
    FRtspMePosterUrl.clear();
    FDirect->ClearCounter();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.InitWebBrowser"));
  }
}

void TYoutubeCtrl::Reset() {
  // A lookup in flight is dropped with its notice.
  const bool Waiting = LookingUp();
  // Direct view is left first, so that the blank page loads into the cell's new browser and not
  // into one about to be deleted.
  if (FDirect->On()) LeaveDirectView();
  InitWebBrowser();
  ClearLoadFailure();
  FRecovery->Clear();
  // The answer was taken before InitWebBrowser, because that cancels the load being asked about.
  if (Waiting) Cell().HideNotice();
}

void TYoutubeCtrl::SetCovered(bool Covered) {
  // Remembered even when nothing is frozen now: SwitchView freezes the new cell browser by it when
  // direct view ends under a cover.
  FCovered = Covered;
  // Direct view's page renders off screen for the paint box: it goes on.
  if (FWebBrowser && !FDirect->On()) FWebBrowser->SetFrozen(Covered);
}

void TYoutubeCtrl::FreeBrowser() {
  try {
    FLoad->Cancel();
    FCommands->FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    // The member is cleared before the delete, so code that runs during the destruction finds no
    // browser instead of a half-destroyed one.
    FWebBrowser = nullptr;
    delete Doomed;
  } catch (...) {
  }
}

// ------------------------------------------------------------ the state

void TYoutubeCtrl::SetAddress(const QString& Address) {
  // An unchanged address sends no signal, so a listener that writes the same text back does not
  // start a loop.
  if (Address == FAddress) return;
  FAddress = Address;
  emit AddressChanged(FAddress);
}

void TYoutubeCtrl::SetTitle(const QString& Title) {
  if (Title == FTitle) return;
  FTitle = Title;
  emit TitleChanged(FTitle);
}

void TYoutubeCtrl::SetLocation(const QString& Location) {
  // Unlike SetAddress and SetTitle, this signals even when the text is the same.
  FLocation = Location;
  emit LocationChanged(Location);
}

void TYoutubeCtrl::SetThumbnail(const QImage& Picture) {
  FThumbnail = Picture;
  emit ThumbnailChanged(Picture);
}

void TYoutubeCtrl::SetLive(bool Live) {
  FLive = Live;
  emit LiveChanged(Live);
}

// Stores and announces the sound without sending anything to the page or checking the range;
// ToggleMute and SetVolume do the sending through FCommands.
void TYoutubeCtrl::SetSound(int Volume, bool Muted) {
  FVolume = Volume;
  FMuted = Muted;
  emit SoundChanged(FVolume, FMuted);
}

void TYoutubeCtrl::SetStartVolume(int Volume) {
  if (Volume == FStartVolume) return;
  FStartVolume = Volume;
  emit StartVolumeChanged(FStartVolume);
}

void TYoutubeCtrl::SetVideoType(TVideoType VideoType) {
  // Stopped before the equality test, so setting the same type again also ends a scheduled reload;
  // whoever wants one must start the timer after this call.
  FLoad->ResetTimer()->stop();
  if (VideoType == FVideoType) return;
  try {
    FVideoType = VideoType;
    const TPageLook Look = PlayerPageFor(VideoType).Look();
    if (Look.ClearThumbnail) SetThumbnail(QImage());
    if (Look.ClearText) {
      // Only the shown address is cleared. FVideoUrl stays, and OpenOnSitePage depends on that.
      SetAddress(QString());
      SetTitle(QString());
    }
    if (Look.HideLive) SetLive(false);
    emit LookChanged(Look);
    emit SoundChanged(FVolume, FMuted);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SetVideoType"));
  }
}

void TYoutubeCtrl::ShowLocation() {
  if (!FVideoUrl.isEmpty()) SetLocation(GetVideoLocation(FVideoUrl));
}

// A camera page counts as live by its type alone; a video of the site only while FLive is set.
// This decides whether an end leads to recovery or to StopVideo.
bool TYoutubeCtrl::LiveContent() const {
  return FVideoType == TVideoType::bsRtsp || (FLive && PlayerPageFor(FVideoType).Look().SiteVideo);
}

TEdgeGate* TYoutubeCtrl::Gate() const { return FCommands->Gate(); }

bool TYoutubeCtrl::LookingUp() const { return FLoad->LookingUp(); }

int TYoutubeCtrl::Reloads() const { return FRecovery->Reloads(); }

QString TYoutubeCtrl::RecoveryText() const { return FRecovery->Text(); }

bool TYoutubeCtrl::LookingAtSource() const { return FRecovery->LookingAtSource(); }

QTimer* TYoutubeCtrl::ResetTimer() { return FLoad->ResetTimer(); }

void TYoutubeCtrl::ShowLoadFailure(const QString& Text, const QString& Context, const QString& Detail) {
  if (AppClosing || Text.isEmpty()) return;
  FLoadFailure = Text;
  ShowFailureText();
  // The number is filled in first; Text and Detail then go in with one two-argument call, so a
  // percent sign followed by a digit inside Text is not taken for a placeholder. Player 2 with
  // text "No answer" and detail "timeout" gives "Player-2: No answer (timeout)"; an empty detail
  // leaves out the brackets.
  LogError(Context, QStringLiteral("Player-%1: %2%3")
                        .arg(FIn.PlayerNo)
                        .arg(Text, Detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Detail)));
}

// Joins the failure with recovery's waiting text, on a second line in the cell and after a dash in
// the panel. An empty waiting text leaves the failure alone in both.
void TYoutubeCtrl::ShowFailureText() {
  const QString Wait = FRecovery->Text();
  const QString InCell = Wait.isEmpty() ? FLoadFailure : FLoadFailure + QLatin1Char('\n') + Wait;
  const QString Panel = Wait.isEmpty() ? FLoadFailure : FLoadFailure + QStringLiteral(" - ") + Wait;
  emit FailureChanged(Panel);
  Cell().ShowFailure(InCell);
}

void TYoutubeCtrl::ClearLoadFailure() {
  FLoadFailure.clear();
  emit FailureChanged(QString());
  Cell().HideFailure();
}

// -------------------------------------------------------------- the loads

void TYoutubeCtrl::Load(const TLoadRequest& Request) { FLoad->Load(Request); }

void TYoutubeCtrl::DirectAccessTo(const QString& Filename) { FLoad->PostLoad(Filename, TLoadOrigin::Typed, 0); }

void TYoutubeCtrl::LoadFromOptions() { FLoad->LoadFromOptions(); }

void TYoutubeCtrl::SaveToOptions() { FLoad->SaveToOptions(); }

// Needs a browser and an FVideoUrl that holds the video's ID, which is appended to the short link
// base.
void TYoutubeCtrl::OpenOnSitePage() {
  SetVideoType(TVideoType::bsInNoneIFrame);
  Cell().HideNotice();
  FWebBrowser->Navigate(QUrl(Net().ShortLinks + QLatin1Char('/') + FVideoUrl));
}

// ------------------------------------------------------------ copy commands

void TYoutubeCtrl::CopyThumbnail() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo || FIn.History == nullptr) return;
  if (const QImage* Picture = FIn.History->GetThumbnail(FVideoUrl)) CopyBitmapToClipboard(Picture);
}

void TYoutubeCtrl::CopyVideoTitle() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo) return;
  CopyTextToClipboard(FTitle);
}

void TYoutubeCtrl::CopyVideoUrl() {
  if (!PlayerPageFor(FVideoType).Look().SiteVideo) {
    CopyTextToClipboard(FVideoUrl);
  } else {
    // For a video of the site FVideoUrl is just the ID, so the watch address is built around it;
    // for the other types it is copied as it stands.
    CopyTextToClipboard(Net().VideoSite + QStringLiteral("/watch?v=") + FVideoUrl);
  }
}

// ------------------------------------------------------- commands and states

void TYoutubeCtrl::Play() {
  emit Commanded();
  FCommands->Play();
}

void TYoutubeCtrl::Pause() {
  emit Commanded();
  FCommands->Pause();
}

void TYoutubeCtrl::ToggleMute() {
  emit Commanded();
  // The flag is flipped before the command goes out, so SendMute gets the new value.
  SetSound(FVolume, !FMuted);
  FCommands->SendMute(FMuted);
}

void TYoutubeCtrl::StepVolume(int Delta) {
  emit Commanded();
  // A step that arrives while another command is being carried out is dropped. The flag set next
  // is released on the last line, which is reached after an exception too.
  if (FCommands->Busy()) return;
  FCommands->SetBusy(true);
  try {
    SetVolume(FVolume + Delta);
    // Also at either end, so that a step that changes nothing says why.
    const QString Text = QStringLiteral("Volume %1").arg(FVolume);
    emit VolumeNoted(Text);
    Cell().ShowNote(Text);
  } catch (...) {
    LogException(Delta < 0 ? QStringLiteral("TYoutubeCtrl.BtnVolumeDownOnClick")
                           : QStringLiteral("TYoutubeCtrl.BtnVolumeUpOnClick"));
  }
  FCommands->SetBusy(false);
}

void TYoutubeCtrl::SetVolume(int Volume) {
  // A value out of range is ignored, not clamped: from 95 a step of 10 asks for 105 and the volume
  // stays 95.
  if (Volume == FVolume || Volume < 0 || Volume > 100) return;
  try {
    FVolume = Volume;
    // FVolume keeps the new value even when SendVolume returns false; only the signal is left out.
    if (FCommands->SendVolume(FVolume)) emit SoundChanged(FVolume, FMuted);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SetVolume"));
  }
}

void TYoutubeCtrl::PlayerStateChangedNow(TPlayerState State) {
  FRecovery->PlayerReported();  // the embedded player is there (or the player is cleared)
  try {
    FPlayerState = State;
    FRecovery->State(State);
    // Playing again ends the failure. Emptying the text also lets StreamError report the same
    // error anew, since it skips a text that is already shown.
    if (State == TPlayerState::psPlaying && !FLoadFailure.isEmpty()) ClearLoadFailure();
    // Live content that ends is loaded again (after the page's own restart
    // had its chance); an ordinary video is cleared 4 s later.
    if (State == TPlayerState::psEnded && LiveContent())
      FRecovery->Failed(QStringLiteral("Stream ended"), true);
    else if (State == TPlayerState::psEnded)
      Post(QStringLiteral("StopVideo"), Reciever(this, &TYoutubeCtrl::StopVideo), StopVideoDelay);
    if (State == TPlayerState::psEnded || State == TPlayerState::psReady)
      LogDebug(QStringLiteral("Player-%1: %2").arg(FIn.PlayerNo).arg(PlayerStateName(State)));
    // Sent last, so listeners that ask the player back see the new state and the failure text
    // already settled.
    emit StateChanged(State);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PlayerStateChangedNow"));
  }
}

void TYoutubeCtrl::StopVideo(PAppMessage) {
  // The state is checked again because the message comes late: a video replayed within the 4 s is
  // no longer psEnded and is left alone.
  if (FPlayerState == TPlayerState::psEnded) InitWebBrowser();
}

void TYoutubeCtrl::PlayerStateChanged(int State) {
  if (AppClosing) return;
  try {
    // Codes outside the state table are not states.
    if (State < -1 || State > 5) throw std::out_of_range("player state code out of range");
    // The codes start at -1 and the enum at 0, so -1 becomes 0, 1 (playing) becomes 2 and 5
    // becomes 6. A code such as 6 throws above, is logged below and leaves the state as it was.
    PlayerStateChangedNow(TPlayerState(State + 1));
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PlayerStateChanged"));
  }
}

void TYoutubeCtrl::PlayerReady() { PlayerStateChangedNow(TPlayerState::psReady); }

void TYoutubeCtrl::OnError(int Code) {
  if (AppClosing) return;
  FRecovery->PlayerReported();
  if (IsEmbeddingRefusal(Code) && FVideoType == TVideoType::bsInIFrame && !FVideoUrl.isEmpty()) {
    // The video refuses to play embedded although its oEmbed answer let it
    // through: it goes on on the site's own page, its history entry stays.
    LogDebug(QStringLiteral("Player-%1: Error(%2) - not playable embedded, opened on the site's page")
                 .arg(FIn.PlayerNo)
                 .arg(Code));
    try {
      // Only the commands and the state are reset here. InitWebBrowser would also clear FVideoUrl,
      // from which OpenOnSitePage builds its address.
      FCommands->Clear();
      PlayerStateChangedNow(TPlayerState::psNone);
      OpenOnSitePage();
    } catch (...) {
      LogException(QStringLiteral("TYoutubeCtrl.OnError"));
    }
    return;
  }
  LogDebug(QStringLiteral("Player-%1: Error(%2)").arg(FIn.PlayerNo).arg(Code));
  // Emptied before the message is shown; the address is gone by then, so the log line carries no
  // detail.
  InitWebBrowser();
  ShowLoadFailure(PlayerErrorText(Code), QStringLiteral("TYoutubeCtrl.OnError"));
}

void TYoutubeCtrl::StreamError(int Code) {
  // An error from a page whose player has meanwhile changed to another type is ignored.
  if (AppClosing || FVideoType != TVideoType::bsRtsp) return;
  // The page keeps trying; the text goes once it plays again.
  if (FLoadFailure == StreamErrorText(Code)) return;
  ShowLoadFailure(StreamErrorText(Code), QStringLiteral("TYoutubeCtrl.StreamError"), FVideoUrl);
  FRecovery->Failed(StreamErrorText(Code));
}

void TYoutubeCtrl::PlayerProgress(int Mark) {
  if (AppClosing) return;
  FRecovery->Progress(Mark);
}

// --------------------------------------------------------------- direct view

bool TYoutubeCtrl::DirectView() const { return FDirect->On(); }

PRtSpMeData TYoutubeCtrl::DirectViewRec() const { return FDirect->Rec(); }

TDirectView* TYoutubeCtrl::DirectViewPipeline() const { return FDirect->Pipeline(); }

QWidget* TYoutubeCtrl::PaintBox() const { return FDirect->PaintBox(); }

void TYoutubeCtrl::SwithDirectView() {
  // Direct view exists for camera pages only.
  if (FVideoType != TVideoType::bsRtsp) return;
  emit Commanded();
  try {
    if (IsPlaying()) Pause();
    // Records the wanted mode only; the load at the end follows with the same address. If this
    // step throws, that load is not started.
    FDirect->Request(!FDirect->On());
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwithDirectView"));
    return;
  }
  Load({FVideoUrl, TLoadOrigin::Menu});
}

void TYoutubeCtrl::LeaveDirectView() {
  // Must come before SwitchView, which chooses the kind of browser by FDirect->On().
  FDirect->Leave();
  SwitchView();
}

// Replaces the browser to suit the current mode: gate, old browser and old pipeline go first, then
// either an off-screen browser with a pipeline or one in the cell is made. The new browser has no
// page yet, so a load has to follow.
void TYoutubeCtrl::SwitchView() {
  try {
    FCommands->FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
    // A pipeline left from before goes first (its worker is joined).
    FDirect->DropPipeline();
    if (FDirect->On()) {
      LogDebug(QStringLiteral("SwitchView - DirectView"));
      // The web view renders in the pipeline's off-screen window.
      FWebBrowser = new TEdgeBrowser(this);
      FDirect->Start(FIn.PlayerNo, FWebBrowser.data(), Cell().Host());
    } else {
      LogDebug(QStringLiteral("SwitchView - not DirectView"));
      CreateCellBrowser();
      // The new browser knows nothing of an earlier SetCovered, so the freeze is applied again.
      if (FCovered) FWebBrowser->SetFrozen(true);
      FDirect->Stopped();
    }
    // Makes the requested mode equal to the one in force, so that no switch is left pending.
    FDirect->Request(FDirect->On());
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwitchView"));
  }
}

void TYoutubeCtrl::ShowTransformSettingDialog() { FDirect->OpenTransformTool(FRtspMePosterUrl); }

void TYoutubeCtrl::BitmapToClipboard() {
  try {
    QImage Picture;
    // In direct view the picture comes from the pipeline, as the web view itself renders off
    // screen there.
    if (FDirect->On() && FDirect->Pipeline())
      Picture = FDirect->Screenshot();
    else if (FWebBrowser)
      Picture = FWebBrowser->Grab();
    // With neither a pipeline nor a browser the picture is empty, and the clipboard keeps what it
    // had.
    if (Picture.width() > 0) CopyBitmapToClipboard(&Picture);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BitmapToClipboard"));
  }
}
