#pragma once
// Direct view of one live-camera player: its web view renders in an
// off-screen window (TBackPlayerForm); a frame timer captures that window on
// the main thread, a worker crops, rotates and levels the frame by the
// camera's stored settings and lays it, with the brightness/contrast effect,
// over the paint box's black ground, and the paint box over the player's cell
// only copies that picture. The view is given everything it
// works with when it is made (TDirectViewInputs) and tells of each frame it
// takes and shows by its signals; it never asks its player's controller.
//
// Guarantees:
// - At most one frame is captured or processed at a time across all players
//   (the capture slot DirectCaptureReady, main thread only). When the slot is
//   free, the player whose capture has been due longest takes it, so players
//   in direct view share the captures fairly.
// - The worker writes only a picture of its own; the main thread takes it
//   over (swap) and only then repaints, so a paint never reads a picture
//   being written. The picture shown before goes back to the worker with the
//   next frame, so a stream of frames reuses two pictures.
// - The effect is taken with each capture: a change shows from the next
//   frame on.
// - The worker shares a frame's passes with its pool's second thread only
//   while the processor leaves a core free for it (FrameHelperFree); that
//   thread's part is done before the frame goes back, and the pixels are
//   the same either way.
// - Destroying a TDirectView while its frame is in flight waits for the
//   worker, drops its result and frees the in-flight slot; nothing the worker
//   used is freed under it (it works on copies).
// - "OriginalBitmap.png" is written atomically.
// Failures are logged with the context of the step and the pipeline goes on.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"

class QPainter;
class QWidget;
class TBackPlayerForm;
class TDirectView;
class TEdgeBrowser;

// The process-wide capture slot shared by all direct views: free when a
// capture may start, taken from a capture until its frame is painted or
// dropped. It also knows the views that exist (in the order made) and how
// many frames are in flight. Main thread only.
class TCaptureSlot {
 public:
  // The slot is free: a capture may start.
  explicit operator bool() const { return FFree; }
  // A view starts capturing: the slot is freed unless a frame is in flight.
  void Open() {
    if (FInFlight == 0) FFree = true;
  }
  void Take() { FFree = false; }
  void Release() { FFree = true; }
  // A frame went to its worker / came back or was dropped.
  void FrameStarted() { ++FInFlight; }
  void FrameEnded() { --FInFlight; }

  void Add(TDirectView* View) { FViews.push_back(View); }
  void Remove(TDirectView* View);
  const std::vector<TDirectView*>& Views() const { return FViews; }

 private:
  bool FFree = false;
  int FInFlight = 0;  // views whose frame is captured or processed (0 or 1)
  std::vector<TDirectView*> FViews;
};

// The capture slot of this process.
extern TCaptureSlot DirectCaptureReady;

// Opens the crop and rotate tool with a camera's poster and record; set by
// the program object while the tool exists. Main thread.
extern std::function<void(const QString& PosterUrl, PRtSpMeData Rec)> OpenTransformTool;

// CPU time the pipeline has taken so far in this process, over all
// players: captures, processing and painting (each measured on the thread
// that runs it). For measurements.
qint64 DirectViewCpuNanoseconds();

// The brightness/contrast effect on the painted frames: each colour
// channel v (0..1) becomes (v - 0.5) * Contrast + 0.5 + Brightness, clamped,
// to the nearest level (imaging/FrameToneUnit's table); alpha is kept.
struct TContrastEffect {
  bool Enabled = false;
  double Contrast = 1.5;
  double Brightness = 0;  // -1..1
};
// The effect on a picture (its straight colours), in place: the picture
// becomes ARGB32 unless it is RGB32 or ARGB32.
void ApplyContrastEffect(QImage& Picture, const TContrastEffect& Effect);

// One frame's processing: the raw capture Raw turned into a picture of Size
// (ARGB32_Premultiplied): transformed by Rec's angle and selection when
// TransFormEnabled and the selection is not empty, else scaled whole; then
// auto levels when AutoLevelsEnabled. A null Raw gives a null picture.
QImage ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const QSize& Size);

// The worker's step: that processing laid over black with Effect, as the
// paint box shows it, into Frame (RGB32; its size decides, its memory is
// reused when no other picture shares it). A null Raw gives a null Frame.
// Helper given, a thread of that pool draws part of each pass meanwhile
// (imaging/FrameBandsUnit); the pixels are the same, and it is done before
// the call returns.
void ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const TContrastEffect& Effect, QImage& Frame,
                  QThreadPool* Helper = nullptr);

// The paint box's step: Frame (from the worker's step) onto Area, copied
// when it has Area's size, else scaled smoothly over black.
void PaintShownFrame(QPainter& Painter, const QRect& Area, const QImage& Frame);

// Whether a frame may be shared by a second worker thread while Views direct
// views exist on a processor of Cores threads: when one is left free besides
// the main thread, each view's page and the worker.
bool FrameHelperFree(int Views, int Cores);

// Milliseconds between captures for a FrameRate setting (4..30, values
// outside are clamped): 1000 div rate.
int FramePeriodMs(int FrameRate);

// Writes Picture to Path atomically (a reader sees the old file or the whole
// new one); the type follows the file's extension (JPEG when it names no
// known type). False on any failure, and then Path is unchanged.
bool SavePictureAtomic(const QImage& Picture, const QString& Path);

// What a direct view works with, given when it is made.
struct TDirectViewInputs {
  int PlayerNo = 0;                 // places the off-screen window
  TEdgeBrowser* Browser = nullptr;  // the camera's web view, shown in the off-screen window
  PRtSpMeData Rec = nullptr;        // the camera's stored settings (not owned), copied per frame
  QWidget* Cell = nullptr;          // the player's cell, covered by the paint box
  std::function<int()> FrameRate;   // the captures per second asked for now (15 when unset)
};

class TDirectView : public QObject {
  Q_OBJECT
 public:
  // Builds the direct-view objects of a player: the off-screen window
  // (shown) with the web view in it, the paint box over the cell, the effect
  // (off, brightness 0), an empty frame of the paint box's size and the two
  // timers (stopped).
  explicit TDirectView(TDirectViewInputs Inputs);
  // Stops the timers, waits for a frame in flight and frees the slot. The
  // web view, when still there, goes with the off-screen window.
  ~TDirectView() override;

  // Another camera's stored settings apply from the next capture on.
  void SetRecord(PRtSpMeData Rec) { FInputs.Rec = Rec; }

  TBackPlayerForm* BackPlayerForm() const { return FBackPlayerForm.get(); }
  QWidget* PaintBox() const;
  TContrastEffect& ContrastEffect() { return FContrastEffect; }
  // The effect was changed: it shows from the next frame on.
  void EffectChanged();

  // The page is ready: the slot is freed and both timers run.
  void StartCapture();
  // The next raw frame is saved as "OriginalBitmap.png" in AppDir.
  void CaptureOriginalNext() { FDirectCaptureNow = true; }

  // The frame shown now (as painted) and the last raw capture.
  const QImage& CapturedBitmap() const { return FCapturedBitmap; }
  const QImage& RawBitmap() const { return BitmapTemp; }
  // The paint box with its effect, as a picture.
  QImage Screenshot() const;
  QTimer* FrameTimer() { return &FFrameTimer; }
  QTimer* FrameCountTimer() { return &FFrameCountTimer; }
  // Frames shown since the paint box was built.
  qint64 FramesShown() const { return FFramesShown; }

 signals:
  // A frame was captured and handed to the worker with a copy of the record.
  void FrameTaken();
  // A processed frame became the shown one.
  void FrameShown();
  // Once a second: the frames captured in that second.
  void FramesCounted(int Count);

 private:
  friend class TPaintBox;
  void PaintBoxPaint(QWidget* Box);
  void FrameTimerOnTimer();
  // Starts this view's capture: the next one is due a frame period from now.
  void CaptureNow(qint64 NowMs);
  // How long this view's capture has been due (ms), or -1 when it is not
  // due or the view is not capturing (Asking: the view whose tick asks,
  // whose timer is stopped meanwhile).
  qint64 OverdueMs(const TDirectView* Asking) const;
  void FrameCountTimerOnTimer();
  void GetWebBroweserImage();
  // Worker thread: ProcessFrame into Frame, with the pool's other thread as
  // its helper when Shared; the result goes to FrameDone.
  void PostProc(const QImage& Bitmap, const TRtSpMeData& Rec, const TContrastEffect& Effect, bool Shared, QImage Frame);
  void FrameDone(QImage Frame);

  TDirectViewInputs FInputs;
  QPointer<TEdgeBrowser> FBrowser;
  std::unique_ptr<TBackPlayerForm> FBackPlayerForm;
  QPointer<QWidget> FPaintBox;
  TContrastEffect FContrastEffect;
  QTimer FFrameTimer;
  QTimer FFrameCountTimer;
  QElapsedTimer FClock;
  qint64 FNextFrameTime = 0;  // ms on FClock
  QImage FCapturedBitmap;
  QImage FSpareFrame;  // the frame shown before, for the worker to write into next
  QImage BitmapTemp;
  int FFrameCounter = 0;
  qint64 FFramesShown = 0;
  bool FDirectCaptureNow = false;
  bool FInFlight = false;  // this view holds the slot
  QThreadPool FPool;       // the worker and its helper; joined before this view goes
};
