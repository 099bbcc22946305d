#pragma once
// The direct-view side of one player's controller (TYoutubeCtrl owns one):
// whether direct view is asked for and whether it is on, the camera's stored
// record (the transform store's, or one of its own when there is no store),
// the pipeline (TDirectView) while direct view is on, and the handlers of the
// player's direct-view controls (effect, brightness, auto levels, transform,
// the frame counter's click).
//
// Guarantees:
// - The controls always show the current record's values; a control changed
//   by the user writes into the record only while direct view is on (auto
//   levels: whenever there is a record), and the transform box never turns
//   on for a record without a selection.
// - The pipeline exists only while direct view is on; dropping it joins its
//   worker first.
// Handlers catch and log their own failures with their "TYoutubeCtrl.*"
// contexts; Start lets a failure through to its caller.

#include <QObject>
#include <QPointer>
#include <memory>

#include "core/VideoTypesUnit.h"
#include "players/VideoCtrlsUnit.h"

class QImage;
class QWidget;
class TDirectView;
class TEdgeBrowser;

class TDirectViewCtrl : public QObject {
  Q_OBJECT
 public:
  TDirectViewCtrl();
  // Drops the pipeline (its worker joined).
  ~TDirectViewCtrl() override;

  // Wires the direct-view controls (none when Ctrls is nullptr): the first
  // tab shown, the brightness bar -1..1 in steps of 0.05 at 0, the frame
  // counter clickable.
  void Init(PDirectViewCtrls Ctrls);

  // Direct view is on.
  bool On() const { return FOn; }
  void SetOn(bool On) { FOn = On; }
  // The mode asked for, consumed by the next load.
  bool Requested() const { return FRequested; }
  void Request(bool On) { FRequested = On; }
  // The camera's stored record while one is current (not owned).
  PRtSpMeData Rec() const { return FRec; }
  TDirectView* Pipeline() const { return FPipeline.get(); }
  // The paint box over the cell while the pipeline runs, else nullptr.
  QWidget* PaintBox() const;

  // Makes the stored record of camera Url current (made and stored when
  // there is none) and shows its values in the controls; a running
  // pipeline goes on with it.
  void UseRecord(const QString& Url);
  // Builds the pipeline of player PlayerNo around Browser (the camera's web
  // view) over Cell; the effect follows the controls; the direct-view tab
  // shows.
  void Start(int PlayerNo, TEdgeBrowser* Browser, QWidget* Cell);
  // The pipeline goes (its worker joined).
  void DropPipeline();
  // Direct view is off: no record, the first tab shows.
  void Stopped();
  // Direct view leaves: off, no record (the pipeline goes with the view's
  // rebuild).
  void Leave();
  // The page is ready: a running pipeline starts capturing.
  void StartCapture();
  // The frame counter shows nothing.
  void ClearCounter();

  // The Transform box shows the record's switch, which the crop tool's
  // "Apply" may have turned on meanwhile.
  void ShowTransformSwitch();
  // Opens the crop and rotate tool on PosterUrl for the current record.
  void OpenTransformTool(const QString& PosterUrl);
  // The painted frame with its effect, when direct view is on.
  QImage Screenshot() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // No record any more, for the controls and the pipeline alike.
  void ForgetRecord();
  void SelectTab(int Index);
  void ContrastCheckBoxOnChange();
  void BrightnessTrackBarOnChange();
  void AutoLevelsCheckBoxOnChange();
  void TransformCheckBoxOnChange();
  void FrameCounterOnClick();

  PDirectViewCtrls FCtrls = nullptr;
  bool FRequested = false;                  // the requested mode, consumed by a load
  bool FOn = false;                         // direct view is on
  PRtSpMeData FRec = nullptr;               // the transform store's record (not owned)
  std::unique_ptr<TRtSpMeData> FOwnRec;     // the record when no store exists
  std::unique_ptr<TDirectView> FPipeline;   // while direct view is on
};
