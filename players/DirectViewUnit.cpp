#include "players/DirectViewUnit.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <time.h>
#include <vector>

#include "bridge/WebViewUnit.h"
#include "imaging/AutoLevelsUnit.h"
#include "imaging/FrameToneUnit.h"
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

namespace {

TFrameTone EffectTone(const TContrastEffect& Effect) {
  return Effect.Enabled ? ContrastTone(Effect.Contrast, Effect.Brightness) : TFrameTone();
}

// Rec when its crop and rotate applies, else null: the frame is scaled whole.
const TRtSpMeData* Fitting(const TRtSpMeData& Rec) {
  return Rec.TransFormEnabled && !Rec.SelectionRect.isEmpty() ? &Rec : nullptr;
}

}  // namespace

void ApplyContrastEffect(QImage& Picture, const TContrastEffect& Effect) {
  if (Picture.isNull() || !Effect.Enabled) return;
  if (Picture.format() != QImage::Format_RGB32 && Picture.format() != QImage::Format_ARGB32)
    Picture = Picture.convertToFormat(QImage::Format_ARGB32);
  const TFrameTone Tone = EffectTone(Effect);
  const int Width = Picture.width();
  for (int Y = 0; Y < Picture.height(); ++Y) {
    auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
    for (int X = 0; X < Width; ++X) {
      const QRgb P = Row[X];
      Row[X] = qRgba(Tone.Table[qRed(P)], Tone.Table[qGreen(P)], Tone.Table[qBlue(P)], qAlpha(P));
    }
  }
}

QImage ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const QSize& Size) {
  if (Raw.isNull() || Size.isEmpty()) return QImage();
  QImage Out(Size, QImage::Format_ARGB32_Premultiplied);
  if (const TRtSpMeData* Fit = Fitting(Rec))
    ApplyTransform(Raw, Out, *Fit);
  else
    ScaleFrame(Raw, Out);
  if (Rec.AutoLevelsEnabled) DoAutoLevels(Out);
  return Out;
}

void ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const TContrastEffect& Effect, QImage& Frame,
                  QThreadPool* Helper) {
  if (Raw.isNull() || Frame.isNull()) {
    Frame = QImage();
    return;
  }
  const TFrameTone Tone = EffectTone(Effect);
  const TRtSpMeData* Fit = Fitting(Rec);
  if (!Rec.AutoLevelsEnabled) {
    PaintedFrame(Raw, Frame, Fit, Tone, Helper);  // one pass
    return;
  }
  // Levels are measured on the drawn frame, before the effect.
  thread_local QImage Work;
  if (Work.size() != Frame.size() || Work.format() != QImage::Format_ARGB32_Premultiplied)
    Work = QImage(Frame.size(), QImage::Format_ARGB32_Premultiplied);
  if (Fit != nullptr)
    ApplyTransform(Raw, Work, *Fit, Helper);
  else
    ScaleFrame(Raw, Work, Helper);
  DoAutoLevels(Work, Helper);
  PaintFrame(Work, Frame, Tone, Helper);
}

void PaintShownFrame(QPainter& Painter, const QRect& Area, const QImage& Frame) {
  if (Frame.size() == Area.size() && !Frame.hasAlphaChannel()) {
    Painter.drawImage(Area.topLeft(), Frame);
    return;
  }
  Painter.fillRect(Area, Qt::black);
  if (Frame.isNull()) return;
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(Area, Frame);
}

int FramePeriodMs(int FrameRate) { return 1000 / std::clamp(FrameRate, 4, 30); }

bool FrameHelperFree(int Views, int Cores) { return Cores >= Views + 3; }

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

TDirectView::TDirectView(TDirectViewInputs Inputs) : FInputs(std::move(Inputs)), FBrowser(FInputs.Browser) {
  FPool.setMaxThreadCount(2);  // the worker and its helper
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
  FCapturedBitmap = QImage(Size, QImage::Format_RGB32);
  FCapturedBitmap.fill(Qt::black);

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
  PaintShownFrame(Painter, QRect(0, 0, Box->width(), Box->height()), FCapturedBitmap);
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
  const int Count = FFrameCounter;
  FFrameCounter = 0;
  emit FramesCounted(Count);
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
        const TContrastEffect Effect = FContrastEffect;
        // The worker writes into the frame shown before the current one (a
        // new one the first time).
        QImage Frame = std::move(FSpareFrame);
        if (Frame.size() != FCapturedBitmap.size()) Frame = QImage(FCapturedBitmap.size(), QImage::Format_RGB32);
        // A second thread shares the frame only while the cores leave one
        // free for it.
        const bool Shared = FrameHelperFree(int(DirectCaptureReady.Views().size()), QThread::idealThreadCount());
        // The frame counts as in flight only once the worker has it: a
        // failure to queue it must not hold the capture slot for good.
        FPool.start([this, Raw, Settings, Effect, Shared, Frame = std::move(Frame)]() mutable {
          PostProc(Raw, Settings, Effect, Shared, std::move(Frame));
        });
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

void TDirectView::PostProc(const QImage& Bitmap, const TRtSpMeData& Rec, const TContrastEffect& Effect, bool Shared,
                           QImage Frame) {
  // Worker thread: only the copies it was given and a picture of its own;
  // the helper, the pool's other thread, only what ProcessFrame hands it,
  // and it is done before ProcessFrame returns.
  try {
    const TCpuScope Cpu;
    ProcessFrame(Bitmap, Rec, Effect, Frame, Shared ? &FPool : nullptr);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PostProc"));
    Frame = QImage();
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
    FSpareFrame = std::move(Frame);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.PostProc"));
  }
  DirectCaptureReady.Release();
}
