/*
 * Keeps an accepted value in FValue beside what the editor shows, and uses FFocusedByClick to
 * decide which of the two wins on a change. While the flag is set, Changed takes the new content
 * into FValue; while it is clear, Changed puts FValue back with signals blocked. Event handlers
 * therefore set the flag before the base class acts on the event. InitValue sets both sides
 * without a report.
 */
#include "widgets/GuardedControlsUnit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

namespace {

// Opening a popup, such as the editor's own list or context menu, takes the focus for a while;
// that must not end the active state.
bool IsPopupFocusChange(const QFocusEvent* Event) { return Event->reason() == Qt::PopupFocusReason; }

// Clicks, tabbing and shortcuts are the user's; window activation is not.
bool IsUserFocus(const QFocusEvent* Event) {
  switch (Event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- TNumberBoxEx

TNumberBoxEx::TNumberBoxEx(QWidget* Parent) : QDoubleSpinBox(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setKeyboardTracking(true);
  connect(this, &QDoubleSpinBox::valueChanged, this, &TNumberBoxEx::Changed);
}

void TNumberBoxEx::InitValue(double Value) {
  const QSignalBlocker Block(this);
  setValue(Value);
  // Read back from the box, which limits and rounds its input: with two decimals, 1.239 is
  // accepted as 1.24.
  FValue = float(value());
}

void TNumberBoxEx::Changed(double Value) {
  if (!FFocusedByClick) {
    // Without the block, setValue would emit valueChanged and enter Changed again.
    const QSignalBlocker Block(this);
    setValue(double(FValue));
    return;
  }
  FValue = float(Value);
  emit OnValueChange(this);
}

void TNumberBoxEx::mousePressEvent(QMouseEvent* Event) {
  // Set before the base call, because a press on an arrow steps the value at once and Changed
  // would undo it.
  FFocusedByClick = true;
  QDoubleSpinBox::mousePressEvent(Event);
}

void TNumberBoxEx::focusInEvent(QFocusEvent* Event) {
  if (IsUserFocus(Event)) FFocusedByClick = true;
  QDoubleSpinBox::focusInEvent(Event);
}

void TNumberBoxEx::focusOutEvent(QFocusEvent* Event) {
  if (!IsPopupFocusChange(Event)) FFocusedByClick = false;
  QDoubleSpinBox::focusOutEvent(Event);
}

void TNumberBoxEx::wheelEvent(QWheelEvent* Event) {
  if (!FFocusedByClick) {
    Event->ignore();  // the page scrolls instead
    return;
  }
  QDoubleSpinBox::wheelEvent(Event);
}

// ----------------------------------------------------------------- TComboBoxEx

TComboBoxEx::TComboBoxEx(QWidget* Parent) : QComboBox(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QComboBox::currentIndexChanged, this, &TComboBoxEx::Changed);
}

void TComboBoxEx::InitValue(int Index) {
  const QSignalBlocker Block(this);
  setCurrentIndex(Index);
  // Read back, so FValue holds the index the box really took.
  FValue = currentIndex();
}

void TComboBoxEx::Changed(int Index) {
  if (!FFocusedByClick) {
    const QSignalBlocker Block(this);
    setCurrentIndex(FValue);
    return;
  }
  // Coming back to the accepted index is no change and is not reported.
  if (Index == FValue) return;
  FValue = Index;
  emit OnValueChange(this);
}

void TComboBoxEx::showPopup() {
  // Opening the list from the keyboard or from code activates the box too.
  FFocusedByClick = true;
  QComboBox::showPopup();
}

void TComboBoxEx::hidePopup() {
  QComboBox::hidePopup();
  // The choice that closed the list arrives right after; accept it first.
  QTimer::singleShot(0, this, [this] { FFocusedByClick = false; });
}

void TComboBoxEx::mousePressEvent(QMouseEvent* Event) {
  FFocusedByClick = true;
  QComboBox::mousePressEvent(Event);
}

void TComboBoxEx::focusOutEvent(QFocusEvent* Event) {
  if (!IsPopupFocusChange(Event)) FFocusedByClick = false;
  QComboBox::focusOutEvent(Event);
}

void TComboBoxEx::wheelEvent(QWheelEvent* Event) {
  if (!FFocusedByClick) {
    Event->ignore();
    return;
  }
  QComboBox::wheelEvent(Event);
}

// ---------------------------------------------------------------- TComboEditEx

TComboEditEx::TComboEditEx(QWidget* Parent) : QComboBox(Parent) {
  setEditable(true);
  setFocusPolicy(Qt::StrongFocus);
  // The text part is a child widget that gets its own mouse presses, so mousePressEvent of the box
  // does not see them.
  lineEdit()->installEventFilter(this);
  connect(this, &QComboBox::editTextChanged, this, &TComboEditEx::Changed);
}

bool TComboEditEx::eventFilter(QObject* Watched, QEvent* Event) {
  // A click into the text part is a click on the box.
  if (Watched == lineEdit() && Event->type() == QEvent::MouseButtonPress) FFocusedByClick = true;
  return QComboBox::eventFilter(Watched, Event);
}

void TComboEditEx::InitValue(const QString& Text) {
  const QSignalBlocker Block(this);
  setEditText(Text);
  FValue = Text;
}

// Runs for each edit of the text, so FValue follows the typing. There is no report; the owner
// reads AcceptedValue.
void TComboEditEx::Changed(const QString& Text) {
  if (!FFocusedByClick) {
    const QSignalBlocker Block(this);
    setEditText(FValue);
    return;
  }
  FValue = Text;
}

void TComboEditEx::showPopup() {
  FFocusedByClick = true;
  QComboBox::showPopup();
}

void TComboEditEx::hidePopup() {
  QComboBox::hidePopup();
  // Delayed until control returns to the event loop, so that the text of the chosen entry is still
  // accepted. With this as the context, the call is dropped if the box is destroyed first.
  QTimer::singleShot(0, this, [this] { FFocusedByClick = false; });
}

void TComboEditEx::mousePressEvent(QMouseEvent* Event) {
  FFocusedByClick = true;
  QComboBox::mousePressEvent(Event);
}

void TComboEditEx::focusOutEvent(QFocusEvent* Event) {
  if (!IsPopupFocusChange(Event)) FFocusedByClick = false;
  QComboBox::focusOutEvent(Event);
}

void TComboEditEx::wheelEvent(QWheelEvent* Event) {
  if (!FFocusedByClick) {
    // An ignored wheel event goes on to the parent widget.
    Event->ignore();
    return;
  }
  QComboBox::wheelEvent(Event);
}
