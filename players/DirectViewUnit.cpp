#include "players/DirectViewUnit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSaveFile>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <time.h>
#include <vector>

#include "bridge/WebViewUnit.h"
#include "imaging/AutoLevelsUnit.h"
#include "imaging/FrameTransformUnit.h"
#include "players/BackPlayerFormUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/CommonUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"
#include "upload/UploadUnit.h"

std::atomic<bool> DirectCaptureReady{false};
std::function<void()> RequestUpload;
std::function<void(const QString&, PRtSpMeData)> OpenTransformTool;

namespace {

constexpr int FrameTick = 30;       // ms between polls of the frame timer
constexpr int CountInterval = 1000;  // ms between publications of the counter
constexpr int BrightnessSteps = 20;  // the track bar's steps per unit
constexpr QSize FallbackFrame(640, 360);

// Views whose frame is being captured or processed (0 or 1 when all goes
// as it should). A view that starts capturing frees the slot only when no
// frame is in flight.
int ViewsInFlight = 0;

// Every view that exists, in the order made (main thread).
std::vector<TDirectView*> Views;

// The pipeline's CPU time, added by each step on its own thread.
std::atomic<qint64> PipelineCpuNs{0};

qint64 ThreadCpuNs() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return qint64(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

// Adds the CPU time of its scope, on its thread, to PipelineCpuNs.
class TCpuScope {
 public:
  TCpuScope() : FStart(ThreadCpuNs()) {}
  ~TCpuScope() { PipelineCpuNs += ThreadCpuNs() - FStart; }
  TCpuScope(const TCpuScope&) = delete;
  TCpuScope& operator=(const TCpuScope&) = delete;

 private:
  qint64 FStart;
};

// The picture PrepareWebBitmap is preparing; none when idle.
std::unique_ptr<QImage> WebBitmap;

}  // namespace

// ------------------------------------------------------------ free functions

qint64 DirectViewCpuNanoseconds() { return PipelineCpuNs; }

void ApplyContrastEffect(QImage& Picture, const TContrastEffect& Effect) {
  if (Picture.isNull() || !Effect.Enabled) return;
  if (Picture.format() != QImage::Format_RGB32 && Picture.format() != QImage::Format_ARGB32)
    Picture = Picture.convertToFormat(QImage::Format_ARGB32);
  uchar Lut[256];
  for (int V = 0; V < 256; ++V) {
    const double Out = ((V / 255.0 - 0.5) * Effect.Contrast + 0.5 + Effect.Brightness) * 255.0;
    Lut[V] = uchar(std::clamp(std::lround(Out), 0L, 255L));
  }
  for (int Y = 0; Y < Picture.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
    for (int X = 0; X < Picture.width(); ++X) {
      const QRgb P = Row[X];
      Row[X] = qRgba(Lut[qRed(P)], Lut[qGreen(P)], Lut[qBlue(P)], qAlpha(P));
    }
  }
}

QImage ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const QSize& Size) {
  if (Raw.isNull() || Size.isEmpty()) return QImage();
  QImage Out(Size, QImage::Format_ARGB32_Premultiplied);
  if (Rec.TransFormEnabled && !Rec.SelectionRect.isEmpty()) {
    ApplyTransform(Raw, Out, Rec);
  } else {
    Out.fill(Qt::transparent);
    QPainter Painter(&Out);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRect(QPoint(0, 0), Size), Raw);
  }
  if (Rec.AutoLevelsEnabled) DoAutoLevels(Out);
  return Out;
}

int FramePeriodMs(int FrameRate) { return 1000 / std::clamp(FrameRate, 4, 30); }

bool SavePictureAtomic(const QImage& Picture, const QString& Path) {
  if (Picture.isNull()) return false;
  const QByteArray Suffix = QFileInfo(Path).suffix().toLower().toLatin1();
  const QByteArray Format = QImageWriter::supportedImageFormats().contains(Suffix) ? Suffix : QByteArray("jpg");
  QSaveFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return false;
  QImageWriter Writer(&File, Format);
  if (!Writer.write(Picture)) {
    File.cancelWriting();
    return false;
  }
  return File.commit();
}

QSize WebBitmapSize(int WindowSize) {
  switch (WindowSize) {
    case 1: return {1920, 1080};
    case 2: return {3840, 2160};
    default: return {1280, 720};
  }
}

void PrepareWebBitmap(int Mode) {
  if (WebBitmap) return;
  try {
    const int Size = Options != nullptr ? Options->General()->WindowSize() : 0;
    WebBitmap = std::make_unique<QImage>(WebBitmapSize(Size), QImage::Format_RGB32);
    WebBitmap->fill(Qt::black);
    const QImage Window = YoutubeVideoForm != nullptr ? YoutubeVideoForm->grab().toImage() : QImage();
    if (Window.width() > 0) {
      // Below the title bar, in the picture's own pixels.
      const int Bar = int(std::lround(YoutubeVideoForm->TitleBarHeight * Window.devicePixelRatio()));
      QPainter Painter(WebBitmap.get());
      Painter.setRenderHint(QPainter::SmoothPixmapTransform);
      Painter.drawImage(QRect(QPoint(0, 0), WebBitmap->size()), Window,
                        QRect(0, Bar, Window.width(), Window.height() - Bar));
      Painter.end();
      ProcWebBitmap(Mode);
    }
  } catch (...) {
    LogException(QStringLiteral("YoutubeCtrlUnit.PrepareWebBitmap"));
  }
  WebBitmap.reset();
}

void ProcWebBitmap(int Mode) {
  if (!WebBitmap) return;
  try {
    if (Options != nullptr && Options->General()->ShowLocalTime() && YoutubeVideoForm != nullptr &&
        YoutubeVideoForm->ClockBox() != nullptr) {
      QImage Clock = YoutubeVideoForm->ClockBox()->grab().toImage();
      Clock.setDevicePixelRatio(1);
      QPainter Painter(WebBitmap.get());
      Painter.drawImage(QPoint((WebBitmap->width() - Clock.width()) / 2, (WebBitmap->height() - Clock.height()) / 2),
                        Clock);
    }
    switch (Mode) {
      case 0:
        if (!SavePictureAtomic(*WebBitmap, AppDir + QStringLiteral("/Quorvane.png")))
          throw std::runtime_error("Quorvane.png could not be written");
        break;
      case 1:
        CopyBitmapToClipboard(WebBitmap.get());
        break;
      case 2: {
        const QString File = UploadPictureFile(Options != nullptr ? Options->FTP()->SrcFilename() : QString());
        if (!SavePictureAtomic(*WebBitmap, File))
          throw std::runtime_error("the upload picture could not be written");
        if (Options != nullptr && Options->FTP()->Enabled() && RequestUpload) RequestUpload();
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& E) {
    LogError(QStringLiteral("YoutubeCtrlUnit.ProcWebBitmap"), QString::fromUtf8(E.what()));
  } catch (...) {
    LogException(QStringLiteral("YoutubeCtrlUnit.ProcWebBitmap"));
  }
  WebBitmap.reset();
}

// ------------------------------------------------------------------ the view

// The paint box over a player's cell: paints the view's current frame.
class TPaintBox : public QWidget {
 public:
  TPaintBox(TDirectView* View, QWidget* Parent) : QWidget(Parent), FView(View) {
    setObjectName(QStringLiteral("PaintBox"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (FView) FView->PaintBoxPaint(this);
  }

 private:
  QPointer<TDirectView> FView;
};

TDirectView::TDirectView(TYoutubeCtrl* Owner, int PlayerNo, QWidget* Cell, QLabel* FrameCounter)
    : FOwner(Owner), FPlayerNo(PlayerNo), FFrameCounterLabel(FrameCounter) {
  FPool.setMaxThreadCount(1);
  FClock.start();

  FBackPlayerForm = std::make_unique<TBackPlayerForm>();
  FBackPlayerForm->PlaceBelow(DesktopRect, PlayerNo * 32);
  FBackPlayerForm->show();

  auto* Box = new TPaintBox(this, Cell);
  FPaintBox = Box;
  if (Cell != nullptr) {
    auto* Fill = Cell->layout() != nullptr ? Cell->layout() : new QVBoxLayout(Cell);
    Fill->setContentsMargins(0, 0, 0, 0);
    Fill->addWidget(Box);
    Box->setGeometry(Cell->rect());
  }
  Box->show();

  FContrastEffect = TContrastEffect();
  const QSize Size = Cell != nullptr && !Cell->size().isEmpty() ? Cell->size() : FallbackFrame;
  FCapturedBitmap = QImage(Size, QImage::Format_ARGB32_Premultiplied);
  FCapturedBitmap.fill(Qt::transparent);

  FFrameTimer.setInterval(FrameTick);
  connect(&FFrameTimer, &QTimer::timeout, this, &TDirectView::FrameTimerOnTimer);
  FNextFrameTime = 0;
  FFrameCountTimer.setInterval(CountInterval);
  connect(&FFrameCountTimer, &QTimer::timeout, this, &TDirectView::FrameCountTimerOnTimer);
  FFrameCounter = 0;
  Views.push_back(this);
}

TDirectView::~TDirectView() {
  Views.erase(std::remove(Views.begin(), Views.end(), this), Views.end());
  FFrameTimer.stop();
  FFrameCountTimer.stop();
  // A frame in flight: its worker ends first; its result, still queued to
  // this object, goes with it.
  FPool.waitForDone();
  if (FInFlight) {
    FInFlight = false;
    --ViewsInFlight;
    DirectCaptureReady = true;
  }
  delete FPaintBox.data();
  FBackPlayerForm.reset();
}

QWidget* TDirectView::PaintBox() const { return FPaintBox.data(); }

void TDirectView::EffectChanged() {
  if (FPaintBox) FPaintBox->update();
}

void TDirectView::StartCapture() {
  if (ViewsInFlight == 0) DirectCaptureReady = true;
  FFrameTimer.start();
  FFrameCountTimer.start();
}

QImage TDirectView::Screenshot() const { return FPaintBox ? FPaintBox->grab().toImage() : QImage(); }

void TDirectView::PaintBoxPaint(QWidget* Box) {
  const TCpuScope Cpu;
  QPainter Painter(Box);
  const QRect Area(0, 0, Box->width(), Box->height());
  Painter.fillRect(Area, Qt::black);
  if (!FOwner->DirectView() || FCapturedBitmap.isNull()) return;
  if (!FContrastEffect.Enabled) {
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(Area, FCapturedBitmap);
    return;
  }
  QImage Shown = FCapturedBitmap.size() == Area.size()
                     ? FCapturedBitmap.convertToFormat(QImage::Format_ARGB32)
                     : FCapturedBitmap.scaled(Area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
  ApplyContrastEffect(Shown, FContrastEffect);
  Painter.drawImage(Area.topLeft(), Shown);
}

void TDirectView::FrameTimerOnTimer() {
  FFrameTimer.stop();
  try {
    if (DirectCaptureReady) {
      // The free slot goes to the view whose capture has been due longest
      // (this one or another), whichever view's tick finds it free.
      TDirectView* Next = nullptr;
      for (TDirectView* View : Views) {
        if (!View->FFrameTimer.isActive() && View != this) continue;  // not capturing
        if (!View->FOwner->DirectView() || View->FClock.elapsed() <= View->FNextFrameTime) continue;
        const qint64 Overdue = View->FClock.elapsed() - View->FNextFrameTime;
        if (Next == nullptr || Overdue > Next->FClock.elapsed() - Next->FNextFrameTime) Next = View;
      }
      if (Next != nullptr) Next->CaptureNow(Next->FClock.elapsed());
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.FrameTimerOnTimer"));
  }
  if (!AppClosing) FFrameTimer.start();
}

void TDirectView::CaptureNow(qint64 NowMs) {
  const int Rate = Options != nullptr ? Options->General()->FrameRate() : 15;
  FNextFrameTime = NowMs + FramePeriodMs(Rate);
  DirectCaptureReady = false;
  ++FFrameCounter;
  GetWebBroweserImage();
}

void TDirectView::FrameCountTimerOnTimer() {
  FFrameCountTimer.stop();
  if (FFrameCounterLabel) FFrameCounterLabel->setText(QString::number(FFrameCounter));
  FFrameCounter = 0;
  if (!AppClosing) FFrameCountTimer.start();
}

void TDirectView::GetWebBroweserImage() {
  const TCpuScope Cpu;
  bool Started = false;
  try {
    const PRtSpMeData Rec = FOwner->DirectViewRec();
    if (Rec != nullptr) {
      TEdgeBrowser* Web = FOwner->WebBrowser();
      BitmapTemp = Web != nullptr ? Web->Grab() : QImage();
      if (FDirectCaptureNow) {
        FDirectCaptureNow = false;
        if (!SavePictureAtomic(BitmapTemp, AppDir + QStringLiteral("/OriginalBitmap.png")))
          LogError(QStringLiteral("TYoutubeCtrl.GetWebBroweserImage"), QStringLiteral("OriginalBitmap.png not written"));
      }
      if (BitmapTemp.width() > 0) {
        // The worker gets copies: the record may change or go, the view may
        // be torn down, while it runs.
        const TRtSpMeData Settings = *Rec;
        FOwner->ShowTransformSwitch();
        const QImage Raw = BitmapTemp;
        const QSize Size = FCapturedBitmap.size();
        // The frame counts as in flight only once the worker has it: a
        // failure to queue it must not hold the capture slot for good.
        FPool.start([this, Raw, Settings, Size] { PostProc(Raw, Settings, Size); });
        FInFlight = true;
        ++ViewsInFlight;
        Started = true;
      }
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.GetWebBroweserImage"));
  }
  if (!Started) {
    DirectCaptureReady = true;
  }
}

void TDirectView::PostProc(const QImage& Bitmap, const TRtSpMeData& Rec, const QSize& Size) {
  // Worker thread: only the copies it was given and a picture of its own.
  QImage Frame;
  try {
    const TCpuScope Cpu;
    Frame = ProcessFrame(Bitmap, Rec, Size);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PostProc"));
  }
  QMetaObject::invokeMethod(
      this, [this, Frame = std::move(Frame)]() mutable { FrameDone(std::move(Frame)); }, Qt::QueuedConnection);
}

void TDirectView::FrameDone(QImage Frame) {
  if (FInFlight) {
    FInFlight = false;
    --ViewsInFlight;
  }
  try {
    if (FOwner->DirectViewRec() != nullptr && !Frame.isNull() && FPaintBox) {
      FCapturedBitmap.swap(Frame);
      ++FFramesShown;
      FPaintBox->update();
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PostProc"));
  }
  DirectCaptureReady = true;
}

// ------------------------------------- the player controller's direct view

QWidget* TYoutubeCtrl::PaintBox() const { return FDirect ? FDirect->PaintBox() : nullptr; }

void TYoutubeCtrl::SwithDirectView() {
  if (FVideoType != TVideoType::bsRtsp) return;
  try {
    if (IsPlaying()) BtnPauseOnClick();
    FDirectViewCheck = !FDirectView;
    FVideoCtrl->VideoIDBox->setText(FVideoUrl);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwithDirectView"));
    return;
  }
  BtnVideoLoadOnClick();
}

void TYoutubeCtrl::LeaveDirectView() {
  FDirectView = false;
  FDirectViewRec = nullptr;
  SwitchView();
}

void TYoutubeCtrl::SwitchView() {
  try {
    const auto SelectTab = [this](int Index) {
      if (FDirectViewCtrls != nullptr && FDirectViewCtrls->TabControl != nullptr)
        FDirectViewCtrls->TabControl->setCurrentIndex(Index);
    };
    FreeGate();
    TEdgeBrowser* Doomed = FWebBrowser.data();
    FWebBrowser = nullptr;
    delete Doomed;
    // A pipeline left from before goes first (its worker is joined).
    FDirect.reset();
    if (FDirectView) {
      LogDebug(QStringLiteral("SwitchView - DirectView"));
      FDirect = std::make_unique<TDirectView>(this, FPlayerNo, FVideoCtrl->WebBrowserBase,
                                              FDirectViewCtrls != nullptr ? FDirectViewCtrls->FrameCounter : nullptr);
      QWidget* Host = FDirect->BackPlayerForm()->WebBrowserBase;
      FWebBrowser = new TEdgeBrowser(Host);
      FWebBrowser->SetParentWindow(Host);
      Host->layout()->addWidget(FWebBrowser->View());
      FWebBrowser->SetBounds(0, 0, TBackPlayerForm::ClientWidth, TBackPlayerForm::ClientHeight);
      FWebBrowser->SetVisible(true);
      // The effect follows the controls, which show the camera's stored values.
      ContrastCheckBoxOnChange();
      SelectTab(1);
    } else {
      LogDebug(QStringLiteral("SwitchView - not DirectView"));
      CreateCellBrowser();
      SelectTab(0);
      FDirectViewRec = nullptr;
    }
    FDirectViewCheck = FDirectView;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.SwitchView"));
  }
}

void TYoutubeCtrl::UseTransformRecord(const QString& Url) {
  TRtSpMeData Key;
  InitRtSpMeData(&Key, Url);
  if (FDirectViewRec != nullptr && FDirectViewRec->RtspMeID == Key.RtspMeID) return;
  PRtSpMeData Rec = TransformHistory != nullptr ? TransformHistory->FindData(Url) : nullptr;
  if (Rec == nullptr) {
    auto Made = std::make_unique<TRtSpMeData>();
    InitRtSpMeData(Made.get(), Url);
    Rec = Made.get();
    if (TransformHistory != nullptr)
      TransformHistory->Add(std::move(Made));
    else
      FOwnRec = std::move(Made);
  }
  FDirectViewRec = Rec;
  if (FDirectViewCtrls == nullptr) return;
  TDirectViewCtrls* D = FDirectViewCtrls;
  {
    const QSignalBlocker A(D->ContrastCheckBox), B(D->BrightnessTrackBar), C(D->AutoLevelsCheckBox),
        E(D->TransformCheckBox);
    D->ContrastCheckBox->setChecked(Rec->ContrastEffectEnabled);
    D->BrightnessTrackBar->setValue(int(std::lround(Rec->ContrastEffectBrightness * BrightnessSteps)));
    D->AutoLevelsCheckBox->setChecked(Rec->AutoLevelsEnabled);
    D->TransformCheckBox->setChecked(Rec->TransFormEnabled);
  }
  D->BrightnessTrackBar->setToolTip(QString::number(D->BrightnessTrackBar->value() / double(BrightnessSteps), 'f', 2));
  if (FDirect) ContrastCheckBoxOnChange();
}

void TYoutubeCtrl::ContrastCheckBoxOnChange() {
  try {
    const bool On = FDirectViewCtrls->ContrastCheckBox->isChecked();
    if (FDirect) {
      FDirect->ContrastEffect().Brightness = FDirectViewCtrls->BrightnessTrackBar->value() / double(BrightnessSteps);
      FDirect->ContrastEffect().Enabled = On;
      FDirect->EffectChanged();
    }
    if (FDirectView && FDirectViewRec != nullptr) FDirectViewRec->ContrastEffectEnabled = On;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ContrastCheckBoxOnChange"));
  }
}

void TYoutubeCtrl::BrightnessTrackBarOnChange() {
  try {
    const double Value = FDirectViewCtrls->BrightnessTrackBar->value() / double(BrightnessSteps);
    if (FDirect) {
      FDirect->ContrastEffect().Brightness = Value;
      FDirect->EffectChanged();
    }
    FDirectViewCtrls->BrightnessTrackBar->setToolTip(QString::number(Value, 'f', 2));
    if (FDirectView && FDirectViewRec != nullptr) FDirectViewRec->ContrastEffectBrightness = float(Value);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BrightnessTrackBarOnChange"));
  }
}

void TYoutubeCtrl::AutoLevelsCheckBoxOnChange() {
  if (FDirectViewRec != nullptr) FDirectViewRec->AutoLevelsEnabled = FDirectViewCtrls->AutoLevelsCheckBox->isChecked();
}

void TYoutubeCtrl::TransformCheckBoxOnChange() {
  if (FDirectViewRec == nullptr) return;
  QCheckBox* Box = FDirectViewCtrls->TransformCheckBox;
  if (FDirectView && !FDirectViewRec->SelectionRect.isEmpty()) {
    FDirectViewRec->TransFormEnabled = Box->isChecked();
  } else {
    // Nothing to crop yet: the box keeps showing what the record holds.
    const QSignalBlocker Quiet(Box);
    Box->setChecked(FDirectViewRec->TransFormEnabled);
  }
}

void TYoutubeCtrl::ShowTransformSwitch() {
  if (FDirectViewCtrls == nullptr || FDirectViewRec == nullptr) return;
  QCheckBox* Box = FDirectViewCtrls->TransformCheckBox;
  if (Box->isChecked() == FDirectViewRec->TransFormEnabled) return;
  const QSignalBlocker Quiet(Box);
  Box->setChecked(FDirectViewRec->TransFormEnabled);
}

void TYoutubeCtrl::FrameCounterOnClick() {
  if (FDirectView && FDirect) FDirect->CaptureOriginalNext();
}

bool TYoutubeCtrl::eventFilter(QObject* Watched, QEvent* Event) {
  if (FDirectViewCtrls != nullptr && Watched == FDirectViewCtrls->FrameCounter &&
      Event->type() == QEvent::MouseButtonPress)
    FrameCounterOnClick();
  return QObject::eventFilter(Watched, Event);
}

void TYoutubeCtrl::ShowTransformSettingDialog() {
  try {
    if (FRtspMePosterUrl.isEmpty() || FDirectViewRec == nullptr) return;
    if (OpenTransformTool) OpenTransformTool(FRtspMePosterUrl, FDirectViewRec);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ShowTransformSettingDialog"));
  }
}

void TYoutubeCtrl::BitmapToClipboard() {
  try {
    QImage Picture;
    if (FDirectView && FDirect)
      Picture = FDirect->Screenshot();
    else if (FWebBrowser)
      Picture = FWebBrowser->Grab();
    if (Picture.width() > 0) CopyBitmapToClipboard(&Picture);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BitmapToClipboard"));
  }
}
