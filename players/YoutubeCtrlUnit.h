#pragma once
// One player of the wall: its web view in its cell, the bridge to the page it
// shows, and what it plays. It holds its state (what it shows, the title, the
// volume and mute, the direct-view switches, a failure and the recovery's
// wait) and announces every change by a signal; it takes commands (Load,
// Play, Pause, ...). It reads no control-window widget: the control window's
// panel binding (app/PlayerBindingUnit) shows what it announces and turns the
// panel's boxes and buttons into its commands.
//
// It gets its inputs when it is made (TPlayerInputs): its cell, the history it
// adds to, the network and player settings, where it posts deferred work, the
// clock its waits count in, and the cameras' stored records.
//
// Its parts, one role each, owned:
// - TPlayerLoad (PlayerLoadUnit): every load's road (classify -> read, one
//   lookup -> show the page -> play), the scheduled reload of camera pages,
//   the start-up restore and what is kept in the settings;
// - TPlayerCommands (PlayerCommandsUnit): the bridge to the page and the
//   page commands (play, pause, mute, volume) under the busy guard;
// - TPlayerRecovery (PlayerRecoveryUnit): live content that stalls, ends or
//   fails is loaded again by itself (the rules are RecoveryUnit's);
// - TDirectViewCtrl (DirectViewCtrlUnit): direct view's mode, record,
//   pipeline and switches.
// YoutubeCtrlUnit.cpp holds its life, state, the web view and the view
// switch of direct view, the page's calls and the copies.
//
// The handler names of the control window's buttons (BtnPlayOnClick, ...)
// stay as one-line forwarders to the commands. Main thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "bridge/BridgeCallsUnit.h"
#include "bridge/WebViewUnit.h"
#include "core/AppMessageUnit.h"
#include "core/ClockUnit.h"
#include "core/VideoTypesUnit.h"
#include "players/PlayerCellUnit.h"
#include "players/PlayerPageUnit.h"
#include "sources/NetSettingsUnit.h"

class QTimer;
class QWidget;
class TDirectView;
class TDirectViewCtrl;
class TEdgeGate;
class THistory;
class TPlayerCommands;
class TPlayerLoad;
class TPlayerRecovery;
class TReloadPacer;
class TTransformHistory;

// Names and gauge colours of the player states.
QString PlayerStateName(TPlayerState State);
QRgb PlayerStateColor(TPlayerState State);

// Where a load comes from.
enum class TLoadOrigin {
  Typed,        // the panel's box, the direct-access dialog
  Menu,         // the play menu (history, search, cameras), the view switch
  Restore,      // the staggered restore of the last run's content
  Schedule,     // the scheduled reload of a camera page
  Recovery,     // a reload of live content of the player's own
  CommandLine,  // an address handed over by a second start
  Key,          // the reload key over the cell
  Tour,         // a tour's next address
};

struct TLoadRequest {
  QString Text;  // a video ID, a video-site or camera address, another page
  TLoadOrigin Origin = TLoadOrigin::Typed;
  // The sound to start with (a saved layout's cell): Volume 0..100, else
  // the same content keeps its sound and other content takes the start volume.
  int Volume = -1;
  bool Muted = false;
  // A camera in direct view (a saved layout's cell).
  bool DirectView = false;
};

// The settings a player reads when it needs them.
struct TPlayerSettings {
  int ResetMinutes = 0;  // the scheduled reload of camera pages (RtspMeResetInterval; < 1: none)
  int StallSeconds = 0;  // no new picture for this long is a stall (< 1: not watched)
  int FrameRate = 15;    // direct view's captures per second
  bool Restore = false;  // the last run's content is loaded again (BackupDesktop)
};

// What a player is made with. The objects outlive the player.
struct TPlayerInputs {
  int PlayerNo = 0;
  TPlayerCell* Cell = nullptr;                // nullptr: a player without a cell
  THistory* History = nullptr;                // the history loads are added to; nullptr: none
  TTransformHistory* Transforms = nullptr;    // the cameras' direct-view records; nullptr: its own
  const TProgramClock* Clock = nullptr;       // every wait counts in it (required)
  TPostMessage Post;                          // deferred work (required)
  std::function<TNetSettings()> NetSettings;  // the endpoints (required)
  std::function<TPlayerSettings()> Settings;  // (unset: the defaults)
  TReloadPacer* Pacer = nullptr;              // spreads the wall's own reloads; nullptr: at once
};

class TYoutubeCtrl : public QObject, public TBridgeReceiver {
  Q_OBJECT
 public:
  explicit TYoutubeCtrl(TPlayerInputs Inputs);
  ~TYoutubeCtrl() override;

  // ---- commands
  // Every load: the text and where it came from.
  void Load(const TLoadRequest& Request);
  // Back to blank; a lookup in flight is dropped with its notice.
  void Reset();
  void Play();
  void Pause();
  void ToggleMute();
  // Volume -10 or +10 under the busy guard, noted for a moment in the cell
  // and announced (VolumeNoted).
  void StepVolume(int Delta);
  void SetVolume(int Volume);
  // The volume other content starts at.
  void SetStartVolume(int Volume);
  // Direct view: turns it on or off for a player that shows a camera page;
  // nothing for other content.
  void SwithDirectView();
  // Opens the crop and rotate tool for the camera shown in direct view.
  void ShowTransformSettingDialog();
  // This player's current picture to the clipboard: the painted frame in
  // direct view, else the web view's rendering.
  void BitmapToClipboard();
  void CopyThumbnail();
  void CopyVideoTitle();
  void CopyVideoUrl();
  // The location anew from the camera list (after it changed).
  void ShowLocation();
  // The start-up restore of what the settings kept (a load posted
  // 4 * PlayerNo + 4 s later), and the keeping.
  void LoadFromOptions();
  void SaveToOptions();
  // The web view goes (at close).
  void FreeBrowser();
  // The cell is behind another that fills the window: its page is frozen
  // (nothing decoded) until it shows again.
  void SetCovered(bool Covered);

  // ---- the described handlers, as forwarders
  void LoadAndPlay(const QString& URL) { Load({URL, TLoadOrigin::Menu}); }
  // The direct-access dialog's address, loaded on the next tick.
  void DirectAccessTo(const QString& Filename);
  void BtnPlayOnClick() { Play(); }
  void BtnPauseOnClick() { Pause(); }
  void BtnStopOnClick() { Reset(); }
  void BtnMuteOnClick() { ToggleMute(); }
  void BtnVolumeDownOnClick() { StepVolume(-10); }
  void BtnVolumeUpOnClick() { StepVolume(10); }

  // ---- called by pages through the bridge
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

  // ---- state
  int PlayerNo() const { return FIn.PlayerNo; }
  bool IsPlaying() const { return FPlayerState == TPlayerState::psPlaying; }
  TPlayerState PlayerState() const { return FPlayerState; }
  TVideoType VideoType() const { return FVideoType; }
  // What the player shows (the video ID or the page's address), empty: nothing.
  const QString& VideoUrl() const { return FVideoUrl; }
  // What the panel's box shows: the content, or the last run's content
  // until its restore loads it.
  const QString& Address() const { return FAddress; }
  const QString& Title() const { return FTitle; }
  const QString& Location() const { return FLocation; }
  const QImage& Thumbnail() const { return FThumbnail; }
  bool Live() const { return FLive; }
  int Volume() const { return FVolume; }
  bool Muted() const { return FMuted; }
  int StartVolume() const { return FStartVolume; }
  // The failure the player shows, or empty.
  const QString& LoadFailure() const { return FLoadFailure; }
  // Live content: a camera page, or a live broadcast of the video site.
  bool LiveContent() const;
  TEdgeBrowser* WebBrowser() const { return FWebBrowser; }
  TEdgeGate* Gate() const;
  const QString& RtspMePosterUrl() const { return FRtspMePosterUrl; }
  // True while a lookup of this player's load runs or its result waits.
  bool LookingUp() const;
  // Reloads of live content made by the player itself since the user's last
  // load or reset, and the wait for the next one ("Reconnecting in ...").
  int Reloads() const;
  QString RecoveryText() const;
  // True while a look at the camera's source runs.
  bool LookingAtSource() const;
  // The scheduled reload's one-second timer.
  QTimer* ResetTimer();

  // Direct view.
  bool DirectView() const;
  PRtSpMeData DirectViewRec() const;
  // The paint box over the cell while direct view is on, else nullptr.
  QWidget* PaintBox() const;
  TDirectView* DirectViewPipeline() const;
  TDirectViewCtrl& DirectControl() const { return *FDirect; }

 signals:
  // Every state the player takes, as the gauge shows it.
  void StateChanged(TPlayerState State);
  void AddressChanged(const QString& Address);
  void TitleChanged(const QString& Title);
  void LocationChanged(const QString& Location);
  // The content's picture; a null one: none.
  void ThumbnailChanged(const QImage& Picture);
  void LiveChanged(bool Live);
  // The kind of page changed: how the panel shows it.
  void LookChanged(const TPageLook& Look);
  void SoundChanged(int Volume, bool Muted);
  void StartVolumeChanged(int Volume);
  // The failure with the recovery's wait, as one line; empty: none.
  void FailureChanged(const QString& Text);
  // "Volume N" after a step.
  void VolumeNoted(const QString& Text);
  // A load began (every load, with where it came from).
  void LoadStarted(const TLoadRequest& Request);
  // The user steered the player: play, pause, mute, volume, direct view.
  void Commanded();

 private:
  friend class TPlayerCommands;
  friend class TPlayerLoad;
  friend class TPlayerRecovery;

  // The announced state.
  void SetAddress(const QString& Address);
  void SetTitle(const QString& Title);
  void SetLocation(const QString& Location);
  void SetThumbnail(const QImage& Picture);
  void SetLive(bool Live);
  void SetSound(int Volume, bool Muted);
  void SetVideoType(TVideoType VideoType);

  // The player blank again: the lookups dropped, the page and the state
  // cleared (what a load starts with).
  void InitWebBrowser();
  // A web view in the player's cell, covering it.
  void CreateCellBrowser();
  // Builds or tears down the direct-view objects for the direct view's mode.
  void SwitchView();
  // Leaves direct view (off, no record, SwitchView).
  void LeaveDirectView();
  // A video of the site that may not be embedded (FVideoUrl): shown on the
  // site's own page.
  void OpenOnSitePage();
  void PlayerStateChangedNow(TPlayerState State);
  void StopVideo(PAppMessage AppMessage);
  // Shows Text in the cell and the panel and logs it once under Context.
  void ShowLoadFailure(const QString& Text, const QString& Context, const QString& Detail = QString());
  void ClearLoadFailure();
  // The failure text with the wait for the next reload, in the cell and the panel.
  void ShowFailureText();
  TPlayerSettings Settings() const { return FIn.Settings ? FIn.Settings() : TPlayerSettings(); }
  TNetSettings Net() const { return FIn.NetSettings(); }
  bool Post(const QString& Text, const TAppReciever& Reciever, int DelaySecond, quint64 Serial = 0) const {
    return FIn.Post(Text, Reciever, DelaySecond, Serial);
  }
  TPlayerCell& Cell() const;

  TPlayerInputs FIn;
  const TProgramClock& FClock;
  QPointer<TEdgeBrowser> FWebBrowser;
  TPlayerState FPlayerState = TPlayerState::psNone;
  TVideoType FVideoType = TVideoType::bsNone;
  QString FVideoUrl;
  QString FAddress;
  QString FTitle;
  QString FLocation;
  QImage FThumbnail;
  bool FMuted = false;
  int FVolume = 50;
  int FStartVolume = 50;
  bool FLive = false;     // the video shown is a live broadcast
  bool FCovered = false;  // behind a filled cell
  QString FLoadFailure;
  QString FRtspMePosterUrl;

  std::unique_ptr<TPlayerCommands> FCommands;
  std::unique_ptr<TPlayerLoad> FLoad;
  std::unique_ptr<TPlayerRecovery> FRecovery;
  std::unique_ptr<TDirectViewCtrl> FDirect;
};
