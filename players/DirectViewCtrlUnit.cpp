/*
 * Keeps one camera record current and carries its switch values between the user, the record and
 * the running pipeline. UseRecord loads the record into FShown, the Set commands change FShown
 * and, under their conditions, the record, and ApplyEffect copies contrast and brightness into the
 * pipeline. Start takes FRec as it stands, so UseRecord comes first if frames are to be captured
 * from the outset. StartCapture does nothing until both SetOn(true) and Start have run.
 */
#include "players/DirectViewCtrlUnit.h"

#include <QImage>
#include <cmath>

#include "players/DirectViewUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

TDirectViewCtrl::TDirectViewCtrl(TTransformHistory* Store, std::function<int()> FrameRate)
    : FStore(Store), FFrameRate(std::move(FrameRate)) {}

// Resets the pipeline while FOwnRec, which it may still point to, is alive.
TDirectViewCtrl::~TDirectViewCtrl() { FPipeline.reset(); }

QWidget* TDirectViewCtrl::PaintBox() const { return FPipeline ? FPipeline->PaintBox() : nullptr; }

PRtSpMeData TDirectViewCtrl::StoredRecord(const QString& Url) const {
  return FStore != nullptr ? FStore->FindData(Url) : nullptr;
}

void TDirectViewCtrl::UseRecord(const QString& Url) {
  TRtSpMeData Key;
  InitRtSpMeData(&Key, Url);
  // The same camera again returns early: nothing is reloaded or announced, and the switches stay
  // as they are.
  if (FRec != nullptr && FRec->RtspMeID == Key.RtspMeID) return;
  PRtSpMeData Rec = StoredRecord(Url);
  if (Rec == nullptr) {
    auto Made = std::make_unique<TRtSpMeData>();
    InitRtSpMeData(Made.get(), Url);
    Rec = Made.get();
    if (FStore != nullptr)
      FStore->Add(std::move(Made));
    else
      FOwnRec = std::move(Made);
  }
  // Without a store, the old FOwnRec is already destroyed here, so FRec and the pipeline must both
  // move to the new record before anything reads it.
  FRec = Rec;
  if (FPipeline) FPipeline->SetRecord(Rec);
  FShown.Contrast = Rec->ContrastEffectEnabled;
  // Rounds to the nearest twentieth: a stored 0.33 gives 6.6, rounded to 7, so 0.35 is shown; the
  // record keeps 0.33.
  FShown.Brightness =
      std::lround(Rec->ContrastEffectBrightness * DirectBrightnessSteps) / double(DirectBrightnessSteps);
  FShown.AutoLevels = Rec->AutoLevelsEnabled;
  FShown.Transform = Rec->TransFormEnabled;
  Announce();
  if (FPipeline) ApplyEffect();
}

void TDirectViewCtrl::Start(int PlayerNo, TEdgeBrowser* Browser, QWidget* Cell) {
  TDirectViewInputs Inputs;
  Inputs.PlayerNo = PlayerNo;
  Inputs.Browser = Browser;
  Inputs.Rec = FRec;
  Inputs.Cell = Cell;
  Inputs.FrameRate = FFrameRate;
  FPipeline = std::make_unique<TDirectView>(std::move(Inputs));
  connect(FPipeline.get(), &TDirectView::FrameTaken, this, &TDirectViewCtrl::ShowTransformSwitch);
  connect(FPipeline.get(), &TDirectView::FramesCounted, this,
          [this](int Count) { emit CounterChanged(QString::number(Count)); });
  // The effect follows the switches, which show the camera's stored values.
  ApplyEffect();
  emit TabWanted(1);
}

void TDirectViewCtrl::DropPipeline() { FPipeline.reset(); }

void TDirectViewCtrl::Stopped() {
  emit TabWanted(0);
  ForgetRecord();
}

void TDirectViewCtrl::Leave() {
  FOn = false;
  ForgetRecord();
}

void TDirectViewCtrl::ForgetRecord() {
  // Only the pointer is cleared; the record itself stays with its owner.
  FRec = nullptr;
  // The pipeline, while it is still there, reads no record from now on.
  if (FPipeline) FPipeline->SetRecord(nullptr);
}

void TDirectViewCtrl::StartCapture() {
  if (FOn && FPipeline) FPipeline->StartCapture();
}

void TDirectViewCtrl::ClearCounter() { emit CounterChanged(QString()); }

void TDirectViewCtrl::ApplyEffect() {
  if (!FPipeline) return;
  FPipeline->ContrastEffect().Brightness = FShown.Brightness;
  FPipeline->ContrastEffect().Enabled = FShown.Contrast;
  FPipeline->EffectChanged();
}

void TDirectViewCtrl::SetContrast(bool On) {
  try {
    FShown.Contrast = On;
    ApplyEffect();
    // With direct view off the switch still changes FShown, but the stored value survives.
    if (FOn && FRec != nullptr) FRec->ContrastEffectEnabled = On;
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ContrastCheckBoxOnChange"));
  }
}

void TDirectViewCtrl::SetBrightness(double Value) {
  try {
    FShown.Brightness = Value;
    if (FPipeline) {
      FPipeline->ContrastEffect().Brightness = Value;
      FPipeline->EffectChanged();
    }
    if (FOn && FRec != nullptr) FRec->ContrastEffectBrightness = float(Value);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.BrightnessTrackBarOnChange"));
  }
}

void TDirectViewCtrl::SetAutoLevels(bool On) {
  FShown.AutoLevels = On;
  if (FRec != nullptr) FRec->AutoLevelsEnabled = On;
}

void TDirectViewCtrl::SetTransform(bool On) {
  FShown.Transform = On;
  if (FRec == nullptr) return;
  // An empty selection leaves nothing to crop, so the request is refused and the switch announced
  // back.
  if (FOn && !FRec->SelectionRect.isEmpty()) {
    FRec->TransFormEnabled = On;
  } else {
    // Nothing to crop yet: the switch keeps showing what the record holds.
    FShown.Transform = FRec->TransFormEnabled;
    Announce();
  }
}

void TDirectViewCtrl::ShowTransformSwitch() {
  // Runs on every FrameTaken, so it announces only when the record's value differs from the one
  // shown.
  if (FRec == nullptr || FShown.Transform == FRec->TransFormEnabled) return;
  FShown.Transform = FRec->TransFormEnabled;
  Announce();
}

void TDirectViewCtrl::CaptureOriginalNext() {
  if (FOn && FPipeline) FPipeline->CaptureOriginalNext();
}

void TDirectViewCtrl::OpenTransformTool(const QString& PosterUrl) {
  try {
    if (PosterUrl.isEmpty() || FRec == nullptr) return;
    // The leading colons reach the global std::function, which this method's name hides; while it
    // is empty, nothing opens.
    if (::OpenTransformTool) ::OpenTransformTool(PosterUrl, FRec);
  } catch (...) {
    LogException(QStringLiteral("TYoutubeCtrl.ShowTransformSettingDialog"));
  }
}

QImage TDirectViewCtrl::Screenshot() const { return FOn && FPipeline ? FPipeline->Screenshot() : QImage(); }
