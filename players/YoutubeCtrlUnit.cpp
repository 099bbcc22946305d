#include "players/YoutubeCtrlUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "bridge/EdgeGateUnit.h"
#include "widgets/WidgetLookUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/DirectViewUnit.h"
#include "players/RtspMePageUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ImageListUnit.h"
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
#include "stores/TransformHistoryUnit.h"
#include "stores/LogUnit.h"

THistory* History = nullptr;

namespace {

constexpr int VideoIDLength = 11;
constexpr int StopVideoDelay = 4;
const char VideoElement[] = "document.getElementsByClassName(\"video-stream html5-main-video\")[0]";

QString Fraction(int Volume) { return QString::number(Volume / 100.0, 'f', 2); }

}  // namespace

TInputClass ClassifyInput(const QString& Text, const QString& CameraHost, const QString& SiteAuthority,
                          const QString& ShortAuthority) {
  TInputClass Out;
  if (!CameraHost.isEmpty() && Text.contains(CameraHost)) {
    Out.Kind = TInputKind::ikCamera;
    return Out;
  }
  const qsizetype L = Text.size();
  if (L == VideoIDLength) {
    Out.Kind = TInputKind::ikVideoID;
    Out.VideoID = Text;
    return Out;
  }
  // The character just before the last 11 (1-based position L - 11).
  const QChar Before = L > VideoIDLength ? Text[L - VideoIDLength - 1] : QChar();
  const bool WatchUrl = Text.contains(QStringLiteral("//") + SiteAuthority + QLatin1Char('/')) && Before == QLatin1Char('=');
  const bool ShortUrl = Text.contains(QStringLiteral("//") + ShortAuthority + QLatin1Char('/')) && Before == QLatin1Char('/');
  if (WatchUrl || ShortUrl) {
    Out.Kind = TInputKind::ikVideoID;
    Out.VideoID = Text.right(VideoIDLength);
  } else if (!Text.isEmpty()) {
    Out.Kind = TInputKind::ikDirect;
  }
  return Out;
}

QString QualityForHeight(int Height) {
  if (Height >= 1916) return QStringLiteral("hd1080");
  if (Height >= 716) return QStringLiteral("hd720");
  if (Height >= 476) return QStringLiteral("large");
  if (Height >= 356) return QStringLiteral("medium");
  return QStringLiteral("small");
}

QString LoadVideoScript(const QString& VideoID, int Volume, const QString& Quality) {
  // The ID as a script string: quotes and backslashes can never end it.
  QString Id = QString::fromUtf8(QJsonDocument(QJsonArray{VideoID}).toJson(QJsonDocument::Compact));
  Id = Id.mid(1, Id.size() - 2);
  return QStringLiteral("loadVideo_Player(%1,%2,\"%3\")").arg(Id).arg(Volume).arg(Quality);
}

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

TYoutubeCtrl::TYoutubeCtrl() {
  FResetTimer.setInterval(1000);
  connect(&FResetTimer, &QTimer::timeout, this, &TYoutubeCtrl::ResetTimerOnTimer);
}

TYoutubeCtrl::~TYoutubeCtrl() {
  FreeGate();
  FResetTimer.stop();
  delete FWebBrowser.data();
  // The pipeline joins its worker before the windows it paints into go.
  FDirect.reset();
}

const TBridgeCallTable& TYoutubeCtrl::BridgeCalls() const {
  static const TBridgeCallTable Table{{BridgeCall("PlayerStateChanged", &TYoutubeCtrl::PlayerStateChanged),
                                       BridgeCall("PlayerReady", &TYoutubeCtrl::PlayerReady),
                                       BridgeCall("OnError", &TYoutubeCtrl::OnError),
                                       BridgeCall("ScriptLoaded", &TYoutubeCtrl::ScriptLoaded)}};
  return Table;
}

void TYoutubeCtrl::Init(int PlayerNo, PVideoCtrls VideoCtrl, PDirectViewCtrls DirectViewCtrls, bool AutoStart) {
  LogDebug(QStringLiteral("TYoutubeCtrl.Init - %1").arg(PlayerNo));
  if (FWebBrowser) return;
  try {
    FPlayerNo = PlayerNo;
    FVideoCtrl = VideoCtrl;
    FDirectViewCtrls = DirectViewCtrls;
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
    if (FDirectViewCtrls != nullptr) {
      TDirectViewCtrls* D = FDirectViewCtrls;
      D->TabControl->setCurrentIndex(0);
      connect(D->ContrastCheckBox, &QCheckBox::toggled, this, &TYoutubeCtrl::ContrastCheckBoxOnChange);
      connect(D->AutoLevelsCheckBox, &QCheckBox::toggled, this, &TYoutubeCtrl::AutoLevelsCheckBoxOnChange);
      connect(D->TransformCheckBox, &QCheckBox::toggled, this, &TYoutubeCtrl::TransformCheckBoxOnChange);
      // -1..1 in steps of 0.05.
      D->BrightnessTrackBar->setRange(-20, 20);
      D->BrightnessTrackBar->setValue(0);
      D->BrightnessTrackBar->setToolTip(QStringLiteral("0"));
      connect(D->BrightnessTrackBar, &QSlider::valueChanged, this, &TYoutubeCtrl::BrightnessTrackBarOnChange);
      D->FrameCounter->setCursor(Qt::PointingHandCursor);
      D->FrameCounter->installEventFilter(this);
    }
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
  if (Cell != nullptr) {
    FWebBrowser->SetParentWindow(Cell);
    auto* Fill = Cell->layout() != nullptr ? Cell->layout() : new QVBoxLayout(Cell);
    Fill->setContentsMargins(0, 0, 0, 0);
    Fill->addWidget(FWebBrowser->View());
  }
  FWebBrowser->SetVisible(true);
}

void TYoutubeCtrl::Reset() {
  if (FDirectView) LeaveDirectView();
  InitWebBrowser();
}

void TYoutubeCtrl::InitWebBrowser() {
  LogDebug(QStringLiteral("InitWebBrowser(%1)").arg(FPlayerNo));
  try {
    FIsGateBusy = false;
    FVideoLoaded = false;
    FreeGate();
    FPendingRec.reset();
    PlayerStateChangedNow(TPlayerState::psNone);  // a white gauge
    FVideoType = TVideoType::bsNone;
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
    if (FDirectViewCtrls != nullptr && FDirectViewCtrls->FrameCounter != nullptr) FDirectViewCtrls->FrameCounter->clear();
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.InitWebBrowser"));
  }
}

void TYoutubeCtrl::SetVideoType(TVideoType VideoType) {
  FResetTimer.stop();
  if (VideoType == FVideoType) return;
  try {
    FVideoType = VideoType;
    const bool WithHint = VideoType == TVideoType::bsInIFrame || VideoType == TVideoType::bsRtsp;
    FVideoCtrl->FrameState->setProperty("HintShown", WithHint);
    if (!WithHint) FVideoCtrl->FrameState->setToolTip(QString());
    FVideoCtrl->BtnMute->setChecked(false);
    FVideoCtrl->ButtonPanel->setEnabled(VideoType != TVideoType::bsDirect);
    if (VideoType != TVideoType::bsInIFrame) SetFillColor(FVideoCtrl->GaugeState, 0xFFFFFFFF);
    switch (VideoType) {
      case TVideoType::bsNone:
        ShowThumbnail(QImage());
        FVideoCtrl->LivePanel->hide();
        FVideoCtrl->EmbedPanel->hide();
        break;
      case TVideoType::bsInIFrame:
        FVideoCtrl->EmbedPanel->show();
        break;
      case TVideoType::bsInNoneIFrame:
        FVideoCtrl->EmbedPanel->hide();
        break;
      case TVideoType::bsDirect:
      case TVideoType::bsRtsp:
        ShowThumbnail(QImage());
        FVideoCtrl->VideoIDBox->clear();
        FVideoCtrl->VideoTitle->clear();
        FVideoCtrl->LivePanel->hide();
        FVideoCtrl->EmbedPanel->hide();
        break;
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SetVideoType"));
  }
}

// ------------------------------------------------------------------- loading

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
    if (FDirectView && !IsCamera) FDirectViewCheck = false;
    if (FDirectViewCheck != FDirectView) {
      if (!FDirectViewCheck) {
        LeaveDirectView();
      } else if (IsCamera) {
        FDirectView = true;
        UseTransformRecord(Text);
        SwitchView();
      } else {
        FDirectViewCheck = false;
      }
    } else if (FDirectView) {
      // Another camera in direct view: its own stored settings apply.
      UseTransformRecord(Text);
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
    if (FDirectView && FDirect) FDirect->StartCapture();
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
  if (FDirectView && !Camera.isEmpty() && URL.contains(Camera) &&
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

// --------------------------------------------------------------- persistence

void TYoutubeCtrl::LoadFromOptions() {
  try {
    if (Options == nullptr || !Options->General()->BackupDesktop()) return;
    FVideoCtrl->VideoIDBox->setText(Options->NonUI()->PlayerVideoID(FPlayerNo));
    FVideoCtrl->InitVolume->setValue(Options->NonUI()->PlayerVolume(FPlayerNo));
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

void TYoutubeCtrl::SaveToOptions() {
  if (Options == nullptr || !Options->General()->BackupDesktop()) return;
  if (FPlayerNo < 1 || FPlayerNo > 4) return;
  Options->NonUI()->SetPlayerVideoID(FPlayerNo, FVideoUrl);
  Options->NonUI()->SetPlayerVolume(FPlayerNo, FVolume);
}

void TYoutubeCtrl::FreeBrowser() {
  try {
    FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
  } catch (...) {
  }
}

// ------------------------------------------------------------ copy commands

void TYoutubeCtrl::CopyThumbnail() {
  if (FVideoType != TVideoType::bsNone && FVideoType != TVideoType::bsInIFrame &&
      FVideoType != TVideoType::bsInNoneIFrame)
    return;
  if (History == nullptr) return;
  if (const QImage* Picture = History->GetThumbnail(FVideoUrl)) CopyBitmapToClipboard(Picture);
}

void TYoutubeCtrl::CopyVideoTitle() {
  if (FVideoType >= TVideoType::bsDirect) return;
  CopyTextToClipboard(FVideoCtrl->VideoTitle->text());
}

void TYoutubeCtrl::CopyVideoUrl() {
  if (FVideoType == TVideoType::bsDirect || FVideoType == TVideoType::bsRtsp) {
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
    switch (FVideoType) {
      case TVideoType::bsInIFrame:
        if (FIsGateBusy || !FVideoLoaded || FPlayerState == TPlayerState::psPlaying || !FSimpleGate) return;
        FIsGateBusy = true;
        FSimpleGate->CallScript(QStringLiteral("playVideo()"));
        break;
      case TVideoType::bsInNoneIFrame:
        RunScript(QString::fromLatin1(VideoElement) + QStringLiteral(".play();"));
        PlayerStateChangedNow(TPlayerState::psPlaying);
        break;
      case TVideoType::bsRtsp:
        if (FSimpleGate) FSimpleGate->CallScript(QStringLiteral("playVideo()"));
        break;
      default:
        break;
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BtnPlayOnClick"));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::BtnPauseOnClick() {
  const char* Context = "TYoutubeCtrl.BtnPauseOnClick";
  try {
    switch (FVideoType) {
      case TVideoType::bsInNoneIFrame:
        Context = "TYoutubeCtrl.BtnPauseOnClick_0";
        RunScript(QString::fromLatin1(VideoElement) + QStringLiteral(".pause();"));
        PlayerStateChangedNow(TPlayerState::psPaused);
        break;
      case TVideoType::bsInIFrame:
        Context = "TYoutubeCtrl.BtnPauseOnClick_1";
        if (FIsGateBusy || !FVideoLoaded || FPlayerState != TPlayerState::psPlaying || !FSimpleGate) return;
        FIsGateBusy = true;
        FSimpleGate->CallScript(QStringLiteral("pauseVideo()"));
        break;
      case TVideoType::bsRtsp:
        Context = "TYoutubeCtrl.BtnPauseOnClick_2";
        if (FIsGateBusy || !FSimpleGate) return;
        FIsGateBusy = true;
        FSimpleGate->CallScript(QStringLiteral("pauseVideo()"));
        break;
      default:
        break;
    }
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::BtnMuteOnClick() {
  FMuted = !FMuted;
  const char* Context = "TYoutubeCtrl.BtnMuteOnClick";
  try {
    switch (FVideoType) {
      case TVideoType::bsInNoneIFrame:
        Context = "TYoutubeCtrl.BtnMuteOnClick_0";
        if (FIsGateBusy) break;
        FIsGateBusy = true;
        RunScript(QString::fromLatin1(VideoElement) +
                  (FMuted ? QStringLiteral(".muted = true;") : QStringLiteral(".muted = false;")));
        break;
      case TVideoType::bsInIFrame:
        Context = "TYoutubeCtrl.BtnMuteOnClick_1";
        if (FIsGateBusy || !FSimpleGate ||
            (FPlayerState != TPlayerState::psPlaying && FPlayerState != TPlayerState::psPaused))
          break;
        FIsGateBusy = true;
        FSimpleGate->CallScript(QStringLiteral("Do_toggleMute_Player()"), [this](const QString& Answer) {
          if (Answer.isEmpty()) return;
          LogDebug(QStringLiteral("Mute: ") + Answer);
          FMuted = Answer == QLatin1String("True");
        });
        break;
      case TVideoType::bsRtsp:
        Context = "TYoutubeCtrl.BtnMuteOnClick_2";
        if (FIsGateBusy || !FSimpleGate) break;
        FIsGateBusy = true;
        FSimpleGate->CallScript(FMuted ? QStringLiteral("muteVideo(true)") : QStringLiteral("muteVideo(false)"));
        break;
      default:
        break;
    }
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
  FIsGateBusy = false;
  FVideoCtrl->BtnMute->setChecked(FMuted);
}

void TYoutubeCtrl::StepVolume(int Delta, const char* Context) {
  if (FIsGateBusy) return;
  FIsGateBusy = true;
  try {
    SetVolume(FVolume + Delta);
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
  FIsGateBusy = false;
}

void TYoutubeCtrl::BtnVolumeDownOnClick() { StepVolume(-10, "TYoutubeCtrl.BtnVolumeDownOnClick"); }

void TYoutubeCtrl::BtnVolumeUpOnClick() { StepVolume(10, "TYoutubeCtrl.BtnVolumeUpOnClick"); }

void TYoutubeCtrl::SetVolume(int Volume) {
  if (Volume == FVolume || Volume < 0 || Volume > 100) return;
  try {
    FVolume = Volume;
    if (FVideoType == TVideoType::bsInNoneIFrame) {
      RunScript(QString::fromLatin1(VideoElement) + QStringLiteral(".volume = ") + Fraction(FVolume) +
                QLatin1Char(';'));
      return;
    }
    if (FSimpleGate) {
      FSimpleGate->CallScript(FVideoType == TVideoType::bsRtsp
                                  ? QStringLiteral("setVolume(") + Fraction(FVolume) + QLatin1Char(')')
                                  : QStringLiteral("Do_setVolume_Player(%1)").arg(FVolume));
    }
    ShowGauge();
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
  try {
    FPlayerState = State;
    SetFillColor(FVideoCtrl->GaugeState, PlayerStateColor(State));
    if (State == TPlayerState::psEnded)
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

bool IsEmbeddingRefusal(int Code) { return Code == 101 || Code == 150 || Code == 152 || Code == 153; }

void TYoutubeCtrl::OnError(int Code) {
  if (AppClosing) return;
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
}
