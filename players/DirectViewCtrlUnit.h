#pragma once
// The direct-view side of one player (TYoutubeCtrl owns one): whether direct
// view is asked for and whether it is on, the camera's stored record (the
// transform store's, or one of its own when there is no store), the pipeline
// (TDirectView) while direct view is on, and the direct-view switches (effect,
// brightness, auto levels, transform) with the frame counter.
//
// It reads no widget: the switches are commands (SetContrast, ...) and what
// they show is announced (SwitchesChanged, TabWanted, CounterChanged) for the
// control window's panel to show.
//
// Guarantees:
// - The switches announced are the current record's values once a record is
//   current; a switch changed by the user writes into the record only while
//   direct view is on (auto levels: whenever there is a record), and the
//   transform switch never turns on for a record without a selection (it is
//   announced back as the record holds it).
// - The pipeline exists only while direct view is on; dropping it joins its
//   worker first.
// Commands catch and log their own failures with their "TYoutubeCtrl.*"
// contexts; Start lets a failure through to its caller.

#include <QObject>
#include <functional>
#include <memory>

#include "core/VideoTypesUnit.h"

class QImage;
class QWidget;
class TDirectView;
class TEdgeBrowser;
class TTransformHistory;

// The brightness switch moves in steps of 1 / DirectBrightnessSteps.
constexpr int DirectBrightnessSteps = 20;

// What the direct-view switches show.
struct TDirectSwitches {
  bool Contrast = false;
  double Brightness = 0;  // -1..1, in steps of 1 / DirectBrightnessSteps
  bool AutoLevels = false;
  bool Transform = false;
};

class TDirectViewCtrl : public QObject {
  Q_OBJECT
 public:
  // Store keeps the cameras' records (nullptr: records of its own);
  // FrameRate gives the captures per second asked for now.
  TDirectViewCtrl(TTransformHistory* Store, std::function<int()> FrameRate);
  // Drops the pipeline (its worker joined).
  ~TDirectViewCtrl() override;

  // Direct view is on.
  bool On() const { return FOn; }
  void SetOn(bool On) { FOn = On; }
  // The mode asked for, consumed by the next load.
  bool Requested() const { return FRequested; }
  void Request(bool On) { FRequested = On; }
  // The camera's stored record while one is current (not owned).
  PRtSpMeData Rec() const { return FRec; }
  // The stored record of camera Url, or nullptr.
  PRtSpMeData StoredRecord(const QString& Url) const;
  TDirectView* Pipeline() const { return FPipeline.get(); }
  // The paint box over the cell while the pipeline runs, else nullptr.
  QWidget* PaintBox() const;
  const TDirectSwitches& Switches() const { return FShown; }

  // Makes the stored record of camera Url current (made and stored when
  // there is none) and announces its values; a running pipeline goes on
  // with it.
  void UseRecord(const QString& Url);
  // Builds the pipeline of player PlayerNo around Browser (the camera's web
  // view) over Cell; the effect follows the switches; the direct-view tab
  // is wanted.
  void Start(int PlayerNo, TEdgeBrowser* Browser, QWidget* Cell);
  // The pipeline goes (its worker joined).
  void DropPipeline();
  // Direct view is off: no record, the first tab is wanted.
  void Stopped();
  // Direct view leaves: off, no record (the pipeline goes with the view's
  // rebuild).
  void Leave();
  // The page is ready: a running pipeline starts capturing.
  void StartCapture();
  // The frame counter shows nothing.
  void ClearCounter();

  // The switches, as the user sets them.
  void SetContrast(bool On);
  void SetBrightness(double Value);
  void SetAutoLevels(bool On);
  void SetTransform(bool On);
  // The next frame is also kept as it was captured (the frame counter's click).
  void CaptureOriginalNext();

  // Opens the crop and rotate tool on PosterUrl for the current record.
  void OpenTransformTool(const QString& PosterUrl);
  // The painted frame with its effect, when direct view is on.
  QImage Screenshot() const;

 signals:
  void SwitchesChanged(const TDirectSwitches& Switches);
  // The tab of the panel to show: 0 the title, 1 direct view.
  void TabWanted(int Index);
  // The frame counter's text (empty: nothing).
  void CounterChanged(const QString& Text);

 private:
  // No record any more, for the switches and the pipeline alike.
  void ForgetRecord();
  // The effect in the pipeline from the switches.
  void ApplyEffect();
  // The record's transform switch, which the crop tool's "Apply" may have
  // turned on meanwhile, announced.
  void ShowTransformSwitch();
  void Announce() { emit SwitchesChanged(FShown); }

  TTransformHistory* FStore = nullptr;
  std::function<int()> FFrameRate;
  TDirectSwitches FShown;
  bool FRequested = false;                 // the requested mode, consumed by a load
  bool FOn = false;                        // direct view is on
  PRtSpMeData FRec = nullptr;              // the transform store's record (not owned)
  std::unique_ptr<TRtSpMeData> FOwnRec;    // the record when no store exists
  std::unique_ptr<TDirectView> FPipeline;  // while direct view is on
};
