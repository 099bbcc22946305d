#pragma once
// Direct view of one live-camera player: its web view renders in an
// off-screen window (TBackPlayerForm); a frame timer captures that window on
// the main thread, a worker crops, rotates and levels the frame by the
// camera's stored settings, and a paint box over the player's cell paints the
// result with a brightness/contrast effect. The same unit turns the whole
// player window into a picture (PrepareWebBitmap).
//
// Guarantees:
// - At most one frame is captured or processed at a time across all players
//   (DirectCaptureReady, main thread only). When the slot is free, the
//   player whose capture has been due longest takes it, so players in direct
//   view share the captures fairly.
// - The worker writes only a picture of its own; the main thread takes it
//   over (swap) and only then repaints, so a paint never reads a picture
//   being written.
// - Destroying a TDirectView while its frame is in flight waits for the
//   worker, drops its result and frees the in-flight slot; nothing the worker
//   used is freed under it (it works on copies).
// - Pictures for upload and "Quorvane.png" are written atomically.
// Failures are logged with the context of the step and the pipeline goes on.

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "core/VideoTypesUnit.h"

class QLabel;
class QWidget;
class TBackPlayerForm;
class TYoutubeCtrl;

// A capture may start (no frame in flight). Main thread only.
extern std::atomic<bool> DirectCaptureReady;

// Raised after a picture for upload was saved while the FTP setting
// "Enabled" is on; the upload worker sets it. Main thread.
extern std::function<void()> RequestUpload;

// Opens the crop and rotate tool with a camera's poster and record; set by
// the tool's window when it exists. Main thread.
extern std::function<void(const QString& PosterUrl, PRtSpMeData Rec)> OpenTransformTool;

// CPU time the pipeline has taken so far in this process, over all
// players: captures, processing and painting (each measured on the thread
// that runs it). For measurements.
qint64 DirectViewCpuNanoseconds();

// The brightness/contrast effect painted over the frames: each colour
// channel v (0..1) becomes (v - 0.5) * Contrast + 0.5 + Brightness, clamped;
// alpha is kept.
struct TContrastEffect {
  bool Enabled = false;
  double Contrast = 1.5;
  double Brightness = 0;  // -1..1
};
void ApplyContrastEffect(QImage& Picture, const TContrastEffect& Effect);

// One frame's processing (the worker's step): the raw capture Raw turned
// into a picture of Size: transformed by Rec's angle and selection when
// TransFormEnabled and the selection is not empty, else scaled whole; then
// auto levels when AutoLevelsEnabled. A null Raw gives a null picture.
QImage ProcessFrame(const QImage& Raw, const TRtSpMeData& Rec, const QSize& Size);

// Milliseconds between captures for a FrameRate setting (4..30, values
// outside are clamped): 1000 div rate.
int FramePeriodMs(int FrameRate);

// Writes Picture to Path atomically (a reader sees the old file or the whole
// new one); the type follows the file's extension (JPEG when it names no
// known type). False on any failure, and then Path is unchanged.
bool SavePictureAtomic(const QImage& Picture, const QString& Path);

// The player window as a picture below its title bar, sized by WindowSize
// (0 = 1280x720, 1 = 1920x1080, 2 = 3840x2160, else 1280x720), with the clock
// box drawn centred when ShowLocalTime is on. Mode 0 saves "Quorvane.png" in
// AppDir, 1 copies it to the clipboard, 2 saves it under the FTP setting
// SrcFilename in AppDir (file name only) and raises RequestUpload when FTP is
// enabled. Does nothing while a picture is being prepared.
void PrepareWebBitmap(int Mode);
// The second half of PrepareWebBitmap: what is done with the picture.
void ProcWebBitmap(int Mode);
// The size of the picture for a WindowSize setting.
QSize WebBitmapSize(int WindowSize);

class TDirectView : public QObject {
  Q_OBJECT
 public:
  // Builds the direct-view objects of Owner's player: the off-screen window
  // (shown), the paint box over Cell, the effect (off, brightness 0), an
  // empty frame of the paint box's size and the two timers (stopped).
  TDirectView(TYoutubeCtrl* Owner, int PlayerNo, QWidget* Cell, QLabel* FrameCounter);
  // Stops the timers, waits for a frame in flight and frees the slot.
  ~TDirectView() override;

  TBackPlayerForm* BackPlayerForm() const { return FBackPlayerForm.get(); }
  QWidget* PaintBox() const;
  TContrastEffect& ContrastEffect() { return FContrastEffect; }
  // Repaints with the current effect.
  void EffectChanged();

  // The page is ready: the slot is freed and both timers run.
  void StartCapture();
  // The next raw frame is saved as "OriginalBitmap.png" in AppDir.
  void CaptureOriginalNext() { FDirectCaptureNow = true; }

  // The frame shown now and the last raw capture.
  const QImage& CapturedBitmap() const { return FCapturedBitmap; }
  const QImage& RawBitmap() const { return BitmapTemp; }
  // The paint box with its effect, as a picture.
  QImage Screenshot() const;
  QTimer* FrameTimer() { return &FFrameTimer; }
  QTimer* FrameCountTimer() { return &FFrameCountTimer; }
  // Frames shown since the paint box was built.
  qint64 FramesShown() const { return FFramesShown; }

 private:
  friend class TPaintBox;
  void PaintBoxPaint(QWidget* Box);
  void FrameTimerOnTimer();
  // Starts this view's capture: the next one is due a frame period from now.
  void CaptureNow(qint64 NowMs);
  void FrameCountTimerOnTimer();
  void GetWebBroweserImage();
  void PostProc(const QImage& Bitmap, const TRtSpMeData& Rec, const QSize& Size);
  void FrameDone(QImage Frame);

  TYoutubeCtrl* FOwner;
  int FPlayerNo;
  std::unique_ptr<TBackPlayerForm> FBackPlayerForm;
  QPointer<QWidget> FPaintBox;
  QPointer<QLabel> FFrameCounterLabel;
  TContrastEffect FContrastEffect;
  QTimer FFrameTimer;
  QTimer FFrameCountTimer;
  QElapsedTimer FClock;
  qint64 FNextFrameTime = 0;  // ms on FClock
  QImage FCapturedBitmap;
  QImage BitmapTemp;
  int FFrameCounter = 0;
  qint64 FFramesShown = 0;
  bool FDirectCaptureNow = false;
  bool FInFlight = false;  // this view holds the slot
  QThreadPool FPool;       // one worker; joined before this view goes
};
