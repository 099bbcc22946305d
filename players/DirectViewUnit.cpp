#include "players/DirectViewUnit.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <time.h>
#include <vector>

#include "bridge/WebViewUnit.h"
#include "imaging/AutoLevelsUnit.h"
#include "imaging/FrameTransformUnit.h"
#include "players/BackPlayerFormUnit.h"
#include "stores/LogUnit.h"

TCaptureSlot DirectCaptureReady;
std::function<void(const QString&, PRtSpMeData)> OpenTransformTool;

void TCaptureSlot::Remove(TDirectView* View) {
  FViews.erase(std::remove(FViews.begin(), FViews.end(), View), FViews.end());
}

namespace {

constexpr int FrameTick = 30;       // ms between polls of the frame timer
constexpr int CountInterval = 1000;  // ms between publications of the counter
constexpr int DefaultFrameRate = 15;
constexpr QSize FallbackFrame(640, 360);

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

TDirectView::TDirectView(TDirectViewInputs Inputs)
    : FInputs(std::move(Inputs)), FBrowser(FInputs.Browser), FFrameCounterLabel(FInputs.FrameCounter) {
  FPool.setMaxThreadCount(1);
  FClock.start();

  FBackPlayerForm = std::make_unique<TBackPlayerForm>();
  FBackPlayerForm->PlaceBelow(DesktopRect, FInputs.PlayerNo * 32);
  FBackPlayerForm->show();
  // The web view is followed by FBrowser alone: it may go before this view.
  FInputs.Browser = nullptr;
  if (FBrowser) FBrowser->ShowIn(FBackPlayerForm->WebBrowserBase);

  QWidget* Cell = FInputs.Cell;
  auto* Box = new TPaintBox(this, Cell);
  FPaintBox = Box;
  FillHost(Cell, Box);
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
  DirectCaptureReady.Add(this);
}

TDirectView::~TDirectView() {
  DirectCaptureReady.Remove(this);
  FFrameTimer.stop();
  FFrameCountTimer.stop();
  // A frame in flight: its worker ends first; its result, still queued to
  // this object, goes with it.
  FPool.waitForDone();
  if (FInFlight) {
    FInFlight = false;
    DirectCaptureReady.FrameEnded();
    DirectCaptureReady.Release();
  }
  delete FPaintBox.data();
  FBackPlayerForm.reset();
}

QWidget* TDirectView::PaintBox() const { return FPaintBox.data(); }

void TDirectView::EffectChanged() {
  if (FPaintBox) FPaintBox->update();
}

void TDirectView::StartCapture() {
  DirectCaptureReady.Open();
  FFrameTimer.start();
  FFrameCountTimer.start();
}

QImage TDirectView::Screenshot() const { return FPaintBox ? FPaintBox->grab().toImage() : QImage(); }

void TDirectView::PaintBoxPaint(QWidget* Box) {
  const TCpuScope Cpu;
  QPainter Painter(Box);
  const QRect Area(0, 0, Box->width(), Box->height());
  Painter.fillRect(Area, Qt::black);
  if (FCapturedBitmap.isNull()) return;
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
      qint64 Longest = -1;
      for (TDirectView* View : DirectCaptureReady.Views()) {
        const qint64 Overdue = View->OverdueMs(this);
        if (Overdue > Longest) {
          Next = View;
          Longest = Overdue;
        }
      }
      if (Next != nullptr) Next->CaptureNow(Next->FClock.elapsed());
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.FrameTimerOnTimer"));
  }
  if (!AppClosing) FFrameTimer.start();
}

qint64 TDirectView::OverdueMs(const TDirectView* Asking) const {
  if (!FFrameTimer.isActive() && this != Asking) return -1;  // not capturing
  const qint64 Overdue = FClock.elapsed() - FNextFrameTime;
  return Overdue > 0 ? Overdue : -1;
}

void TDirectView::CaptureNow(qint64 NowMs) {
  const int Rate = FInputs.FrameRate ? FInputs.FrameRate() : DefaultFrameRate;
  FNextFrameTime = NowMs + FramePeriodMs(Rate);
  DirectCaptureReady.Take();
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
    const PRtSpMeData Rec = FInputs.Rec;
    if (Rec != nullptr) {
      BitmapTemp = FBrowser ? FBrowser->Grab() : QImage();
      if (FDirectCaptureNow) {
        FDirectCaptureNow = false;
        if (!SavePictureAtomic(BitmapTemp, AppDir + QStringLiteral("/OriginalBitmap.png")))
          LogError(QStringLiteral("TYoutubeCtrl.GetWebBroweserImage"), QStringLiteral("OriginalBitmap.png not written"));
      }
      if (BitmapTemp.width() > 0) {
        // The worker gets copies: the record may change or go, the view may
        // be torn down, while it runs.
        const TRtSpMeData Settings = *Rec;
        emit FrameTaken();
        const QImage Raw = BitmapTemp;
        const QSize Size = FCapturedBitmap.size();
        // The frame counts as in flight only once the worker has it: a
        // failure to queue it must not hold the capture slot for good.
        FPool.start([this, Raw, Settings, Size] { PostProc(Raw, Settings, Size); });
        FInFlight = true;
        DirectCaptureReady.FrameStarted();
        Started = true;
      }
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.GetWebBroweserImage"));
  }
  if (!Started) DirectCaptureReady.Release();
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
    DirectCaptureReady.FrameEnded();
  }
  try {
    if (FInputs.Rec != nullptr && !Frame.isNull() && FPaintBox) {
      FCapturedBitmap.swap(Frame);
      ++FFramesShown;
      FPaintBox->update();
      emit FrameShown();
    }
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PostProc"));
  }
  DirectCaptureReady.Release();
}
