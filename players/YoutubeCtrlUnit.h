#pragma once
// The controller of one of the four players: its web view in the player
// window's cell, the bridge to the page it shows, the classification and
// loading of what the user typed (video ID, video-site URL, camera page,
// other page), the page commands and state display, the scheduled reload of
// camera pages, and the per-player persistence.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/WebViewUnit.h"
#include "core/VideoTypesUnit.h"
#include "players/VideoCtrlsUnit.h"


class TDirectView;
class TEdgeGate;
class THistory;

// What a text typed into a player's box is.
enum class TInputKind { ikEmpty, ikCamera, ikVideoID, ikDirect };
struct TInputClass {
  TInputKind Kind = TInputKind::ikEmpty;
  QString VideoID;  // for ikVideoID: the 11-character ID
};
// Classifies Text: a camera page contains CameraHost; 11 characters are a
// video ID; "//" + SiteAuthority + "/" with "=" before the last 11
// characters, or "//" + ShortAuthority + "/" with "/" there, is a video URL;
// anything else not empty is a plain page.
TInputClass ClassifyInput(const QString& Text, const QString& CameraHost, const QString& SiteAuthority,
                          const QString& ShortAuthority);

// The quality asked of the player page for a web view of this height.
QString QualityForHeight(int Height);

// The script text that starts a video on the player page.
QString LoadVideoScript(const QString& VideoID, int Volume, const QString& Quality);

// Names and gauge colours of the player states.
QString PlayerStateName(TPlayerState State);
QRgb PlayerStateColor(TPlayerState State);

// Error codes of the site's embedded player that mean "this video does not
// play embedded here" (101, 150, 152, 153); such a video goes on on the
// site's own page.
bool IsEmbeddingRefusal(int Code);

// The history the controllers add to (the control window owns it).
extern THistory* History;

class TYoutubeCtrl : public QObject, public TBridgeReceiver {
  Q_OBJECT
 public:
  TYoutubeCtrl();
  ~TYoutubeCtrl() override;

  void Init(int PlayerNo, PVideoCtrls VideoCtrl, PDirectViewCtrls DirectViewCtrls, bool AutoStart);
  void Reset();
  void LoadFromOptions();
  void SaveToOptions();
  void LoadAndPlay(const QString& URL);
  void DirectAccessTo(const QString& Filename);
  void CopyThumbnail();
  void CopyVideoTitle();
  void CopyVideoUrl();
  void FreeBrowser();

  // Direct view (players/DirectViewUnit.cpp): turns it on or off for a
  // player that shows a camera page; nothing for other content.
  void SwithDirectView();
  // Opens the crop and rotate tool for the camera shown in direct view.
  void ShowTransformSettingDialog();
  // This player's current picture to the clipboard: the painted frame in
  // direct view, else the web view's rendering.
  void BitmapToClipboard();
  bool DirectView() const { return FDirectView; }
  PRtSpMeData DirectViewRec() const { return FDirectViewRec; }
  // The Transform box shows the record's switch, which the crop tool's
  // "Apply" may have turned on meanwhile.
  void ShowTransformSwitch();
  // The paint box over the cell while direct view is on, else nullptr.
  QWidget* PaintBox() const;
  TDirectView* DirectViewPipeline() const { return FDirect.get(); }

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

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 signals:
  // Every state the player takes, as the gauge shows it.
  void StateChanged(TPlayerState State);

 private:
  void InitWebBrowser();
  // A web view in the player's cell, covering it.
  void CreateCellBrowser();
  // Builds or tears down the direct-view objects for FDirectView.
  void SwitchView();
  // Leaves direct view (FDirectView off, no record, SwitchView).
  void LeaveDirectView();
  // Makes the stored record of camera Url current (made and stored when
  // there is none) and shows its values in the direct-view controls.
  void UseTransformRecord(const QString& Url);
  void ContrastCheckBoxOnChange();
  void BrightnessTrackBarOnChange();
  void AutoLevelsCheckBoxOnChange();
  void TransformCheckBoxOnChange();
  void FrameCounterOnClick();
  void SetVideoType(TVideoType VideoType);
  void CheckVideo();
  void CreateGate();
  void FreeGate();
  void ArmReset();
  // A video of the site that may not be embedded (FVideoUrl): shown on the
  // site's own page.
  void OpenOnSitePage();
  void LoadEmbededVideo(PAppMessage AppMessage);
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
  // Volume -10 or +10 under the busy guard.
  void StepVolume(int Delta, const char* Context);

  int FPlayerNo = 0;
  QPointer<TEdgeBrowser> FWebBrowser;
  std::unique_ptr<TEdgeGate> FSimpleGate;
  PVideoCtrls FVideoCtrl = nullptr;
  PDirectViewCtrls FDirectViewCtrls = nullptr;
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

  // Direct view.
  bool FDirectViewCheck = false;       // the requested mode, consumed by a load
  bool FDirectView = false;            // direct view is on
  PRtSpMeData FDirectViewRec = nullptr;  // the transform store's record (not owned)
  std::unique_ptr<TRtSpMeData> FOwnRec;  // the record when no store exists
  std::unique_ptr<TDirectView> FDirect;  // the pipeline while direct view is on
};
