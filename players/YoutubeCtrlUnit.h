#pragma once
// The controller of one of the four players: its web view in the player
// window's cell, the bridge to the page it shows, the loading of what the
// user typed (video ID, video-site URL, camera page, other page), the page
// commands and state display, the scheduled reload of camera pages, and the
// per-player persistence.
//
// Its parts, one role each:
// - YoutubeCtrlUnit.cpp: life, controls, state and gauge, commands, copies,
//   the view switch of direct view;
// - YoutubeCtrlLoadUnit.cpp: loading (the load button, the deferred load
//   steps and their lookups, the scheduled reload, the start-up load from
//   the settings, a failed load's text);
// - YoutubeCtrlRecoveryUnit.cpp: live content that stalls, ends or fails is
//   loaded again by itself (the rules are RecoveryUnit's);
// - PlayerInputUnit: what a typed text is, the quality and the load script;
// - PlayerPageUnit: the page commands, one set per video type;
// - PlayerDeskUnit: what is kept in the settings;
// - DirectViewCtrlUnit (TDirectViewCtrl, owned): direct view's mode, record,
//   pipeline and controls.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/AppMessageUnit.h"
#include "core/ClockUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/WebViewUnit.h"
#include "core/VideoTypesUnit.h"
#include "players/PlayerPageUnit.h"
#include "players/RecoveryUnit.h"
#include "players/VideoCtrlsUnit.h"
#include "sources/CameraPageUnit.h"
#include "sources/LookupUnit.h"


class TDirectView;
class TDirectViewCtrl;
class TEdgeGate;
class THistory;

// Names and gauge colours of the player states.
QString PlayerStateName(TPlayerState State);
QRgb PlayerStateColor(TPlayerState State);

// The history the controllers add to (the program object owns and sets it).
extern THistory* History;

class TYoutubeCtrl : public QObject, public TBridgeReceiver, private TPlayerPageHost {
  Q_OBJECT
 public:
  // Clock is the program's clock (it outlives the controller): the
  // recovery, the scheduled reload and the embedded player's start count
  // in it.
  explicit TYoutubeCtrl(const TProgramClock& Clock);
  ~TYoutubeCtrl() override;

  void Init(int PlayerNo, PVideoCtrls VideoCtrl, PDirectViewCtrls DirectViewCtrls, bool AutoStart);
  void Reset();
  void LoadFromOptions();
  void SaveToOptions();
  void LoadAndPlay(const QString& URL);
  void DirectAccessTo(const QString& Filename);
  // The location label anew from the camera list (after it changed).
  void ShowLocation();
  void CopyThumbnail();
  void CopyVideoTitle();
  void CopyVideoUrl();
  void FreeBrowser();

  // Direct view: turns it on or off for a player that shows a camera page;
  // nothing for other content.
  void SwithDirectView();
  // Opens the crop and rotate tool for the camera shown in direct view.
  void ShowTransformSettingDialog();
  // This player's current picture to the clipboard: the painted frame in
  // direct view, else the web view's rendering.
  void BitmapToClipboard();
  bool DirectView() const;
  PRtSpMeData DirectViewRec() const;
  // The paint box over the cell while direct view is on, else nullptr.
  QWidget* PaintBox() const;
  TDirectView* DirectViewPipeline() const;

  // Command buttons.
  void BtnPlayOnClick();
  void BtnPauseOnClick();
  void BtnStopOnClick() { Reset(); }
  void BtnMuteOnClick();
  void BtnVolumeDownOnClick();
  void BtnVolumeUpOnClick();
  void BtnVideoLoadOnClick();
  void SetVolume(int Volume);
  void PlayerStateChangedNow(TPlayerState State);

  // Called by pages through the bridge.
  void PlayerStateChanged(int State);
  void PlayerReady();
  void OnError(int Code);
  // The camera page's stream failed for good (see StreamErrorText).
  void StreamError(int Code);
  // The page's playback progress (a mark that changes while the picture
  // moves), at most once a second.
  void PlayerProgress(int Mark);
  void ScriptLoaded() {}
  const TBridgeCallTable& BridgeCalls() const override;

  bool IsPlaying() const { return FPlayerState == TPlayerState::psPlaying; }
  TPlayerState PlayerState() const { return FPlayerState; }
  TVideoType VideoType() const { return FVideoType; }
  const QString& VideoUrl() const { return FVideoUrl; }
  int Volume() const { return FVolume; }
  bool Muted() const { return FMuted; }
  int PlayerNo() const { return FPlayerNo; }
  TEdgeBrowser* WebBrowser() const { return FWebBrowser; }
  TEdgeGate* Gate() const { return FSimpleGate.get(); }
  QTimer* ResetTimer() { return &FResetTimer; }
  const QString& RtspMePosterUrl() const { return FRtspMePosterUrl; }
  // True while a lookup of this player's load runs or its result waits.
  bool LookingUp() const { return FLookupCancel != nullptr; }
  // The failure the player shows, or empty.
  const QString& LoadFailure() const { return FLoadFailure; }
  // Reloads of live content made by the player itself since the user's last
  // load or reset, and the wait for the next one ("Reconnecting in ...").
  int Reloads() const { return FRecovery.Reloads(); }
  QString RecoveryText() const { return FRecovery.Text(FClock.NowMs()); }
  // True while a look at the camera's source runs (see LookAtSource).
  bool LookingAtSource() const { return FProbeCancel != nullptr; }
  // Live content: a camera page, or a live broadcast of the video site.
  bool LiveContent() const;

 signals:
  // Every state the player takes, as the gauge shows it.
  void StateChanged(TPlayerState State);

 private:
  void InitWebBrowser();
  // A web view in the player's cell, covering it.
  void CreateCellBrowser();
  // Builds or tears down the direct-view objects for the direct view's mode.
  void SwitchView();
  // Leaves direct view (off, no record, SwitchView).
  void LeaveDirectView();
  void SetVideoType(TVideoType VideoType);
  void CheckVideo();
  void CreateGate();
  void FreeGate();
  void ArmReset();
  // A video of the site that may not be embedded (FVideoUrl): shown on the
  // site's own page.
  void OpenOnSitePage();
  void LoadEmbededVideo(PAppMessage AppMessage);
  // The load goes on with a lookup's answers (deferred receivers).
  void VideoLookedUp(PAppMessage AppMessage);
  void CameraLookedUp(PAppMessage AppMessage);
  // A camera load: its page and poster read once (one lookup, ReadCamera),
  // then the page shown (ShowCameraPage), then played (RtspMePlay, 4 s
  // later). RtspMePageRead and PrepareRtspMe are the steps' old names.
  void ReadCamera(const QString& Url);
  bool ShowCameraPage(const QString& Url, const TCameraPageRead& Read);
  void RtspMePageRead(PAppMessage AppMessage);
  void PrepareRtspMe(PAppMessage AppMessage);
  void RtspMePlay(PAppMessage AppMessage);
  void DirectAccessNow(PAppMessage AppMessage);
  void StopVideo(PAppMessage AppMessage);
  void ResetTimerOnTimer();
  void VideoIDBoxOnChangeTracking();
  void ShowThumbnail(const QImage& Picture);
  void ShowGauge();
  // The gauge's hint: the state name and the volume.
  void ShowStateHint();
  // Runs a script in the page (the video site's own page has no bridge).
  void RunScript(const QString& Script);
  // Volume -10 or +10 under the busy guard, shown for a moment in the cell
  // and the panel.
  void StepVolume(int Delta, const char* Context);
  void ShowVolumeNote();

  // Lookups: one at a time per player. Begin drops any earlier one and
  // returns its cancel flag; a result is taken only when it is the one
  // expected (Take). Drop cancels the one running (a new load, a reset).
  struct TLookup;
  PLookupCancel BeginLookup();
  void DropLookup();
  // Hands a finished lookup to the deferred-message queue with Receiver.
  void LookupDone(const PLookupCancel& Cancel, std::shared_ptr<TLookup> Result,
                  void (TYoutubeCtrl::*Receiver)(PAppMessage));
  // The result AppMessage carries, when it is still wanted.
  std::shared_ptr<TLookup> TakeLookup(const PAppMessage& AppMessage);
  // Shows Text in the cell and the panel and logs it once under Context.
  void ShowLoadFailure(const QString& Text, const QString& Context, const QString& Detail = QString());
  void ClearLoadFailure();
  // The failure text with the wait for the next reload, in the cell and the panel.
  void ShowFailureText();

  // Recovery (YoutubeCtrlRecoveryUnit.cpp).
  void WatchTimerOnTimer();
  // The embedded player that has reported nothing by its time says so.
  void CheckPlayerStart();
  // A load starts: a reload of the same content keeps the attempts.
  void RecoveryLoadStarts(const QString& Text);
  void RecoveryFailed(const QString& Reason, bool SourceGone = false);
  void ReloadLive();
  // A look at the camera's playlist while a reload waits (on a lookup thread).
  void LookAtSource();
  void DropLookAtSource();

  // What the page commands reach (TPlayerPageHost).
  TEdgeGate* PageGate() const override { return FSimpleGate.get(); }
  void RunPageScript(const QString& Script) override { RunScript(Script); }
  bool GateBusy() const override { return FIsGateBusy; }
  void SetGateBusy(bool Busy) override { FIsGateBusy = Busy; }
  bool VideoLoaded() const override { return FVideoLoaded; }
  TPlayerState PageState() const override { return FPlayerState; }
  void PageStateChanged(TPlayerState State) override { PlayerStateChangedNow(State); }
  void SetMutedByPage(bool Muted) override { FMuted = Muted; }

  int FPlayerNo = 0;
  QPointer<TEdgeBrowser> FWebBrowser;
  std::unique_ptr<TEdgeGate> FSimpleGate;
  PVideoCtrls FVideoCtrl = nullptr;
  bool FIsGateBusy = false;
  bool FVideoLoaded = false;
  TPlayerState FPlayerState = TPlayerState::psNone;
  TVideoType FVideoType = TVideoType::bsNone;
  bool FMuted = false;
  int FVolume = 50;
  QString FVideoUrl;
  bool FAutoStart = false;
  QTimer FResetTimer;
  TDateTime FResetTime;
  QString FRtspMePosterUrl;
  // The record of the video waiting for its 4-second load; the history
  // takes it over then.
  std::unique_ptr<TVideoRec> FPendingRec;
  // Counts every load and reset: the 4-second load's message carries the
  // number of its own load.
  quint64 FLoadSerial = 0;
  // The lookup in flight (its cancel flag) and the result waiting in the
  // deferred-message queue.
  PLookupCancel FLookupCancel;
  std::shared_ptr<TLookup> FLookupResult;
  quint64 FLookupSerial = 0;  // counts the lookups handed over
  QString FLoadFailure;
  const TProgramClock& FClock;
  // Recovery: its state, its one-second tick; the address a reload of its
  // own is loading.
  TStreamRecovery FRecovery;
  QTimer FWatchTimer;
  QTimer FVolumeNoteTimer;  // hides the panel's volume note
  // When the embedded player, started then, must have reported a state or
  // an error (-1: no start waits): a player that never comes (its script
  // did not load) says so at the one-second tick after it.
  qint64 FPlayerStartDueMs = -1;
  QString FRecoveryReload;
  PLookupCancel FProbeCancel;  // the look at the source that is out
  bool FLive = false;  // the video shown is a live broadcast

  // Direct view: its mode, record, pipeline and controls.
  std::unique_ptr<TDirectViewCtrl> FDirect;
};
