#include "app/CaptureUnit.h"

#include <QAction>
#include <QMouseEvent>
#include <QToolButton>

#include "players/DirectViewUnit.h"
#include "stores/LogUnit.h"

int WindowCaptureMode(Qt::KeyboardModifiers Keys, Qt::MouseButtons Buttons) {
  if (Keys.testFlag(Qt::ShiftModifier)) return 0;
  if (Buttons.testFlag(Qt::LeftButton)) return 1;
  return -1;
}

bool AutoSaveDue(bool AutoSaveJpg, const TDateTime& Now, const TDateTime& Next) {
  return AutoSaveJpg && Now.Value > Next.Value;
}

TWindowCapture::TWindowCapture(QToolButton* Button) : QObject(Button), FButton(Button) {
  Button->installEventFilter(this);
  connect(Button, &QToolButton::clicked, this, &TWindowCapture::Click);
}

bool TWindowCapture::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FButton && Event->type() == QEvent::MouseButtonPress) {
    const auto* Press = static_cast<QMouseEvent*>(Event);
    FShiftKeys = Press->modifiers();
    FShiftButtons = Press->buttons() | Press->button();
  }
  return QObject::eventFilter(Watched, Event);
}

void TWindowCapture::Click() {
  try {
    const int Mode = WindowCaptureMode(FShiftKeys, FShiftButtons);
    FShiftKeys = {};
    FShiftButtons = {};
    if (Mode >= 0) PrepareWebBitmap(Mode);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.BtnWindowCaptureClick"));
  }
}

void ShowViewMode(const TVideoMenuItems& Items, bool DirectView) {
  if (Items.CropRotate != nullptr) Items.CropRotate->setEnabled(DirectView);
  if (Items.SwitchRendering != nullptr) Items.SwitchRendering->setChecked(DirectView);
}
