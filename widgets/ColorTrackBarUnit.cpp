/*
 * Maps a value between FMin and FMax to a thumb position on a horizontal groove, and mouse and
 * arrow-key input back to a value. Both directions use GrooveRect, so the thumb lands under the
 * pointer. Input goes through SetValue, which clamps, repaints and emits ValueChanged if the value
 * differs. The derived bar changes the look through GrooveColorAt and takes its range from its
 * type.
 */
#include "widgets/ColorTrackBarUnit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "imaging/HslUnit.h"

namespace {
constexpr int ThumbWidth = 8;
}

TFloatTrackBar::TFloatTrackBar(QWidget* Parent, double Min, double Max, double Value)
    : QWidget(Parent), FMin(Min), FMax(Max), FValue(std::clamp(Value, Min, Max)) {
  setFocusPolicy(Qt::ClickFocus);
  setMinimumHeight(19);
}

void TFloatTrackBar::SetValue(double Value) {
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FValue) return;
  FValue = Value;
  update();
  emit ValueChanged(FValue);
}

QRect TFloatTrackBar::GrooveRect() const {
  // Half a thumb is left free at each side, so the thumb stays inside the widget at both ends. At
  // width 108 the groove covers x from 4 to 103.
  return QRect(ThumbWidth / 2, height() / 2 - 4, width() - ThumbWidth, 8);
}

QColor TFloatTrackBar::GrooveColorAt(double) const { return QColor(); }

void TFloatTrackBar::paintEvent(QPaintEvent*) {
  QPainter G(this);
  const QRect Groove = GrooveRect();
  // The colour at 0 decides for the whole groove: if it is valid, a gradient is drawn column by
  // column, otherwise a plain bar.
  if (GrooveColorAt(0).isValid()) {
    for (int X = 0; X < Groove.width(); ++X) {
      const double P = Groove.width() > 1 ? double(X) / (Groove.width() - 1) : 0.0;
      G.setPen(GrooveColorAt(P));
      G.drawLine(Groove.left() + X, Groove.top(), Groove.left() + X, Groove.bottom());
    }
    G.setPen(QColor(0x79, 0x79, 0x79));
    G.setBrush(Qt::NoBrush);
    G.drawRect(Groove.adjusted(0, 0, -1, -1));
  } else {
    G.setPen(QColor(0xA0, 0xA0, 0xA0));
    G.setBrush(QColor(0xE0, 0xE0, 0xE0));
    G.drawRoundedRect(Groove.adjusted(0, 2, -1, -3), 2, 2);
  }
  const double Span = FMax - FMin;
  // A range of zero width puts the thumb at the start instead of dividing by zero. With 127 in 0
  // to 255 and a groove 100 wide from x = 4, P is 0.498 and the thumb centre is at 53.
  const double P = Span > 0 ? (FValue - FMin) / Span : 0.0;
  const int X = Groove.left() + int(std::lround(P * (Groove.width() - 1)));
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  G.setBrush(hasFocus() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xF4, 0xF4, 0xF4));
  G.drawRoundedRect(QRectF(X - ThumbWidth / 2.0, 1.5, ThumbWidth, height() - 3), 2, 2);
}

void TFloatTrackBar::SetFromX(int X) {
  const QRect Groove = GrooveRect();
  const double P = Groove.width() > 1 ? std::clamp(double(X - Groove.left()) / (Groove.width() - 1), 0.0, 1.0) : 0.0;
  // Values are not rounded to whole numbers: on that same groove, x = 53 gives 49 / 99 * 255,
  // about 126.2.
  SetValue(FMin + P * (FMax - FMin));
}

void TFloatTrackBar::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) SetFromX(Event->position().toPoint().x());
}

void TFloatTrackBar::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() & Qt::LeftButton) SetFromX(Event->position().toPoint().x());
}

void TFloatTrackBar::keyPressEvent(QKeyEvent* Event) {
  // An arrow key moves by a hundredth of the range, 2.55 for 0 to 255; SetValue stops it at the
  // ends.
  const double Step = (FMax - FMin) / 100.0;
  if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Down) {
    SetValue(FValue - Step);
  } else if (Event->key() == Qt::Key_Right || Event->key() == Qt::Key_Up) {
    SetValue(FValue + Step);
  } else {
    QWidget::keyPressEvent(Event);
  }
}

TColorTrackBar::TColorTrackBar(QWidget* AOwner, TBitmapType BitmapType)
    : TFloatTrackBar(AOwner, 0, (BitmapType == TBitmapType::btSaturation || BitmapType == TBitmapType::btLuminance) ? 1 : 255,
                     (BitmapType == TBitmapType::btSaturation || BitmapType == TBitmapType::btLuminance) ? 0.5 : 127),
      FBitmapType(BitmapType) {
  setFocusPolicy(Qt::StrongFocus);
}

void TColorTrackBar::UpdateLum(double H, double S) {
  // Bars of another type ignore the call, so a caller may update them all alike. The bar's own
  // value stays and nothing is emitted.
  if (FBitmapType != TBitmapType::btLuminance) return;
  FHue = H;
  FSat = S;
  update();
}

void TColorTrackBar::UpdateSat(double H, double L) {
  if (FBitmapType != TBitmapType::btSaturation) return;
  FHue = H;
  FLum = L;
  update();
}

QColor TColorTrackBar::GrooveColorAt(double P) const {
  // V falls from 255 to 0 along the bar, so the colour bars run from white to the pure colour: at
  // P = 0.2, V is 204 and red gives (255, 204, 204).
  const int V = int(std::lround(255 - P * 255));
  switch (FBitmapType) {
    case TBitmapType::btRed: return QColor(255, V, V);
    case TBitmapType::btGreen: return QColor(V, 255, V);
    case TBitmapType::btBlue: return QColor(V, V, 255);
    case TBitmapType::btSaturation: return QColor::fromRgba(HslToRgb({FHue, P, FLum}, 255));
    case TBitmapType::btLuminance: return QColor::fromRgba(HslToRgb({FHue, FSat, P}, 255));
  }
  return QColor();
}
