/*
 * Keeps three things in step for one player: the direct-view controls, the camera's record and the
 * running pipeline. UseRecord comes before Start, which hands the current record to the pipeline;
 * capturing begins with StartCapture, once direct view is on. User changes go from a control's
 * signal to the pipeline, the record or both, while values read from the record are shown with
 * signals blocked, so they are not written back. The pipeline holds a plain pointer to the record,
 * so both pointers are changed together.
 */
#include "players/DirectViewCtrlUnit.h"

#include <QCheckBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <cmath>

#include "players/DirectViewUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

// The slider holds whole numbers only: position 7 stands for 7 / 20 = 0.35.
constexpr int BrightnessSteps = 20;  // the track bar's steps per unit

}  // namespace

TDirectViewCtrl::TDirectViewCtrl() = default;

TDirectViewCtrl::~TDirectViewCtrl() { FPipeline.reset(); }

void TDirectViewCtrl::Init(PDirectViewCtrls Ctrls) {
  FCtrls = Ctrls;
  if (FCtrls == nullptr) return;
  TDirectViewCtrls* D = FCtrls;
  D->TabControl->setCurrentIndex(0);
  connect(D->ContrastCheckBox, &QCheckBox::toggled, this, &TDirectViewCtrl::ContrastCheckBoxOnChange);
  connect(D->AutoLevelsCheckBox, &QCheckBox::toggled, this, &TDirectViewCtrl::AutoLevelsCheckBoxOnChange);
  connect(D->TransformCheckBox, &QCheckBox::toggled, this, &TDirectViewCtrl::TransformCheckBoxOnChange);
  // -1..1 in steps of 0.05.
  D->BrightnessTrackBar->setRange(-BrightnessSteps, BrightnessSteps);
  // Set before valueChanged is connected, so no handler runs during the setup.
  D->BrightnessTrackBar->setValue(0);
  D->BrightnessTrackBar->setToolTip(QStringLiteral("0"));
  connect(D->BrightnessTrackBar, &QSlider::valueChanged, this, &TDirectViewCtrl::BrightnessTrackBarOnChange);
  D->FrameCounter->setCursor(Qt::PointingHandCursor);
  D->FrameCounter->installEventFilter(this);
}

QWidget* TDirectViewCtrl::PaintBox() const { return FPipeline ? FPipeline->PaintBox() : nullptr; }

void TDirectViewCtrl::SelectTab(int Index) {
  if (FCtrls != nullptr && FCtrls->TabControl != nullptr) FCtrls->TabControl->setCurrentIndex(Index);
}

void TDirectViewCtrl::UseRecord(const QString& Url) {
  TRtSpMeData Key;
  InitRtSpMeData(&Key, Url);
  // The same camera again leaves the controls and the pipeline as they are.
  if (FRec != nullptr && FRec->RtspMeID == Key.RtspMeID) return;
  PRtSpMeData Rec = TransformHistory != nullptr ? TransformHistory->FindData(Url) : nullptr;
  if (Rec == nullptr) {
    auto Made = std::make_unique<TRtSpMeData>();
    InitRtSpMeData(Made.get(), Url);
    // Taken before the moves below, which leave Made null.
    Rec = Made.get();
    if (TransformHistory != nullptr)
      TransformHistory->Add(std::move(Made));
    else
      FOwnRec = std::move(Made);
  }
  FRec = Rec;
  // Without a store, the previous own record is already freed here, so the pipeline must get the
  // new pointer before its next capture.
  if (FPipeline) FPipeline->SetRecord(Rec);
  if (FCtrls == nullptr) return;
  TDirectViewCtrls* D = FCtrls;
  {
    // Unblocked, the brightness handler could write the rounded slider position back: a stored
    // 0.12 shows as step 2 and would become 0.10. The tooltip is therefore set by hand below.
    const QSignalBlocker A(D->ContrastCheckBox), B(D->BrightnessTrackBar), C(D->AutoLevelsCheckBox),
        E(D->TransformCheckBox);
    D->ContrastCheckBox->setChecked(Rec->ContrastEffectEnabled);
    D->BrightnessTrackBar->setValue(int(std::lround(Rec->ContrastEffectBrightness * BrightnessSteps)));
    D->AutoLevelsCheckBox->setChecked(Rec->AutoLevelsEnabled);
    D->TransformCheckBox->setChecked(Rec->TransFormEnabled);
  }
  D->BrightnessTrackBar->setToolTip(QString::number(D->BrightnessTrackBar->value() / double(BrightnessSteps), 'f', 2));
  if (FPipeline) ContrastCheckBoxOnChange();
}

void TDirectViewCtrl::Start(int PlayerNo, TEdgeBrowser* Browser, QWidget* Cell) {
  TDirectViewInputs Inputs;
  Inputs.PlayerNo = PlayerNo;
  Inputs.Browser = Browser;
  Inputs.Rec = FRec;
  Inputs.Cell = Cell;
  Inputs.FrameCounter = FCtrls != nullptr ? FCtrls->FrameCounter : nullptr;
  // A function, not a number, so a changed setting takes effect at the next capture.
  Inputs.FrameRate = [] { return Options != nullptr ? Options->General()->FrameRate() : 15; };
  FPipeline = std::make_unique<TDirectView>(std::move(Inputs));
  // Emitted on each frame handed to the worker, which brings the box up to date when the record
  // was switched elsewhere.
  connect(FPipeline.get(), &TDirectView::FrameTaken, this, &TDirectViewCtrl::ShowTransformSwitch);
  // The effect follows the controls, which show the camera's stored values.
  ContrastCheckBoxOnChange();
  SelectTab(1);
}

void TDirectViewCtrl::DropPipeline() { FPipeline.reset(); }

void TDirectViewCtrl::Stopped() {
  SelectTab(0);
  ForgetRecord();
}

// Leaves the pipeline in place but without a record, so it takes no further pictures.
void TDirectViewCtrl::Leave() {
  FOn = false;
  ForgetRecord();
}

// FOwnRec is not freed here. Still, with no store, the next UseRecord makes a fresh record even
// for the same camera, because FRec is null.
void TDirectViewCtrl::ForgetRecord() {
  FRec = nullptr;
  // The pipeline, while it is still there, reads no record from now on.
  if (FPipeline) FPipeline->SetRecord(nullptr);
}

void TDirectViewCtrl::StartCapture() {
  // SetOn(true) must come first, otherwise the call does nothing and the pipeline's timers stay
  // stopped.
  if (FOn && FPipeline) FPipeline->StartCapture();
}

void TDirectViewCtrl::ClearCounter() {
  if (FCtrls != nullptr && FCtrls->FrameCounter != nullptr) FCtrls->FrameCounter->clear();
}

// Also called directly to bring a pipeline in line with the controls, so it passes brightness
// along with the switch. The pipeline is updated even while FOn is false; the record is not.
void TDirectViewCtrl::ContrastCheckBoxOnChange() {
  try {
    const bool On = FCtrls->ContrastCheckBox->isChecked();
    if (FPipeline) {
      FPipeline->ContrastEffect().Brightness = FCtrls->BrightnessTrackBar->value() / double(BrightnessSteps);
      FPipeline->ContrastEffect().Enabled = On;
      FPipeline->EffectChanged();
    }
    if (FOn && FRec != nullptr) FRec->ContrastEffectEnabled = On;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ContrastCheckBoxOnChange"));
  }
}

void TDirectViewCtrl::BrightnessTrackBarOnChange() {
  try {
    const double Value = FCtrls->BrightnessTrackBar->value() / double(BrightnessSteps);
    if (FPipeline) {
      FPipeline->ContrastEffect().Brightness = Value;
      FPipeline->EffectChanged();
    }
    FCtrls->BrightnessTrackBar->setToolTip(QString::number(Value, 'f', 2));
    // The float survives the round trip: step 3 is stored as 0.15 and rounds back to 3.
    if (FOn && FRec != nullptr) FRec->ContrastEffectBrightness = float(Value);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BrightnessTrackBarOnChange"));
  }
}

void TDirectViewCtrl::AutoLevelsCheckBoxOnChange() {
  // The pipeline needs no notice, as it copies the record at each capture.
  if (FRec != nullptr) FRec->AutoLevelsEnabled = FCtrls->AutoLevelsCheckBox->isChecked();
}

void TDirectViewCtrl::TransformCheckBoxOnChange() {
  if (FRec == nullptr) return;
  QCheckBox* Box = FCtrls->TransformCheckBox;
  if (FOn && !FRec->SelectionRect.isEmpty()) {
    FRec->TransFormEnabled = Box->isChecked();
  } else {
    // Nothing to crop yet: the box keeps showing what the record holds.
    const QSignalBlocker Quiet(Box);
    Box->setChecked(FRec->TransFormEnabled);
  }
}

void TDirectViewCtrl::ShowTransformSwitch() {
  if (FCtrls == nullptr || FRec == nullptr) return;
  QCheckBox* Box = FCtrls->TransformCheckBox;
  if (Box->isChecked() == FRec->TransFormEnabled) return;
  // Keeps this update from counting as a user's toggle.
  const QSignalBlocker Quiet(Box);
  Box->setChecked(FRec->TransFormEnabled);
}

void TDirectViewCtrl::FrameCounterOnClick() {
  if (FOn && FPipeline) FPipeline->CaptureOriginalNext();
}

// Any mouse button counts. The press is not consumed, so the label still receives it.
bool TDirectViewCtrl::eventFilter(QObject* Watched, QEvent* Event) {
  if (FCtrls != nullptr && Watched == FCtrls->FrameCounter && Event->type() == QEvent::MouseButtonPress)
    FrameCounterOnClick();
  return QObject::eventFilter(Watched, Event);
}

void TDirectViewCtrl::OpenTransformTool(const QString& PosterUrl) {
  try {
    if (PosterUrl.isEmpty() || FRec == nullptr) return;
    // The leading colons reach the global function object, which this method's name hides; it is
    // empty while no tool exists. It gets the record's pointer, not a copy.
    if (::OpenTransformTool) ::OpenTransformTool(PosterUrl, FRec);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ShowTransformSettingDialog"));
  }
}

// After Leave this is a null image, even while the pipeline still exists.
QImage TDirectViewCtrl::Screenshot() const { return FOn && FPipeline ? FPipeline->Screenshot() : QImage(); }
