/*
 * Paints the colour picker's surfaces and turns left-button presses and drags into values from 0
 * to 1. The square sets saturation and luminance together; the strip sets the hue and hands it to
 * its linked square. Their setters clamp the input and return early on an equal value, so handlers
 * that set values back and forth come to rest. Swatches and the click label just report left
 * presses.
 */
#include "widgets/ColorQuadUnit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/WidgetLookUnit.h"
#include "imaging/HslUnit.h"

namespace {

// A checkerboard under colours with alpha.
void PaintChecker(QPainter& G, const QRect& R) {
  const int Cell = 5;
  for (int Y = R.top(); Y <= R.bottom(); Y += Cell)
    for (int X = R.left(); X <= R.right(); X += Cell)
      G.fillRect(QRect(X, Y, Cell, Cell).intersected(R),
                 ((X - R.left()) / Cell + (Y - R.top()) / Cell) % 2 ? QColor(0xCC, 0xCC, 0xCC) : Qt::white);
}

double Unit(double V) { return std::clamp(V, 0.0, 1.0); }

}  // namespace

// ------------------------------------------------------------------ TColorQuad

TColorQuad::TColorQuad(QWidget* Parent) : QWidget(Parent) { setCursor(Qt::CrossCursor); }

void TColorQuad::SetHue(double V) {
  V = Unit(V);
  if (V == FHue) return;
  FHue = V;
  update();
  emit Changed();
}

void TColorQuad::SetSat(double V) {
  V = Unit(V);
  if (V == FSat) return;
  FSat = V;
  update();
  emit Changed();
}

void TColorQuad::SetLum(double V) {
  V = Unit(V);
  if (V == FLum) return;
  FLum = V;
  update();
  emit Changed();
}

void TColorQuad::SetAlpha(double V) {
  V = Unit(V);
  if (V == FAlpha) return;
  FAlpha = V;
  update();
  emit Changed();
}

void TColorQuad::paintEvent(QPaintEvent*) {
  QPainter G(this);
  // The gradient takes one HslToRgb call per pixel, so it is kept until the size or hue changes.
  // FCacheHue starts at -1, outside the range of FHue, so the first paint builds it.
  if (FCache.size() != size() || FCacheHue != FHue) {
    FCache = QImage(size(), QImage::Format_ARGB32);
    // Dividing by the size less one lets the last column reach saturation 1; at width 101, column
    // 25 gives 0.25. qMax prevents a division by zero.
    const int W = qMax(1, width() - 1);
    const int H = qMax(1, height() - 1);
    for (int Y = 0; Y < height(); ++Y) {
      auto* Line = reinterpret_cast<QRgb*>(FCache.scanLine(Y));
      for (int X = 0; X < width(); ++X) Line[X] = HslToRgb({FHue, double(X) / W, 1.0 - double(Y) / H}, 255);
    }
    FCacheHue = FHue;
  }
  G.drawImage(0, 0, FCache);
  // The reverse of PickAt: in a 101 by 101 square, saturation 0.25 and luminance 0.75 put the ring
  // at (25, 25).
  const QPointF At(FSat * (width() - 1), (1.0 - FLum) * (height() - 1));
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(QPen(FLum > 0.5 ? Qt::black : Qt::white, 1.5));
  G.setBrush(Qt::NoBrush);
  G.drawEllipse(At, 4, 4);
}

void TColorQuad::PickAt(const QPoint& At) {
  // A drag can leave the square, hence the clamping: y = -20 at height 101 gives 1.2, which
  // becomes 1.
  const double S = Unit(double(At.x()) / qMax(1, width() - 1));
  const double L = Unit(1.0 - double(At.y()) / qMax(1, height() - 1));
  if (S == FSat && L == FLum) return;
  // Both values are stored before the one Changed, so no handler sees a new saturation with an old
  // luminance.
  FSat = S;
  FLum = L;
  update();
  emit Changed();
}

void TColorQuad::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) PickAt(Event->position().toPoint());
}

void TColorQuad::mouseMoveEvent(QMouseEvent* Event) {
  // A move event names no button of its own, so the held buttons are tested.
  if (Event->buttons() & Qt::LeftButton) PickAt(Event->position().toPoint());
}

// ---------------------------------------------------------------- TColorPicker

TColorPicker::TColorPicker(QWidget* Parent) : QWidget(Parent) { setCursor(Qt::PointingHandCursor); }

void TColorPicker::SetHue(double V) {
  V = Unit(V);
  if (V == FHue) return;
  FHue = V;
  update();
  // The square follows the strip.
  if (FQuad) FQuad->SetHue(FHue);
  emit Changed();
}

void TColorPicker::paintEvent(QPaintEvent*) {
  QPainter G(this);
  const int H = qMax(1, height() - 1);
  for (int Y = 0; Y < height(); ++Y) {
    G.setPen(QColor::fromRgba(HslToRgb({double(Y) / H, 1.0, 0.5}, 255)));
    G.drawLine(0, Y, width() - 1, Y);
  }
  const int Y = int(std::lround(FHue * H));
  G.setPen(QPen(Qt::black, 1));
  G.setBrush(Qt::white);
  // The marker is 5 pixels high with its outline, and the bounds keep it whole: at height 101 and
  // hue 1 its top moves from 98 to 96.
  G.drawRect(0, qBound(0, Y - 2, height() - 5), width() - 1, 4);
}

void TColorPicker::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) SetHue(Event->position().y() / qMax(1, height() - 1));
}

void TColorPicker::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() & Qt::LeftButton) SetHue(Event->position().y() / qMax(1, height() - 1));
}

// ---------------------------------------------------------------- TColorSwatch

TColorSwatch::TColorSwatch(QWidget* Parent, const QString& Caption) : QFrame(Parent) {
  auto* Column = new QVBoxLayout(this);
  Column->setContentsMargins(2, 2, 2, 2);
  FLabel = new QLabel(Caption, this);
  FLabel->setAlignment(Qt::AlignCenter);
  SetPixelFontSize(FLabel, 10);
  Column->addWidget(FLabel);
}

void TColorSwatch::SetColor(quint32 Argb) {
  FColor = Argb;
  update();
}

void TColorSwatch::SetCaptionColor(const QColor& Color) { SetTextColor(FLabel, Color); }

void TColorSwatch::paintEvent(QPaintEvent*) {
  QPainter G(this);
  // The checkerboard goes first, so that it shows through a colour with alpha.
  PaintChecker(G, rect());
  G.fillRect(rect(), QColor::fromRgba(FColor));
  G.setPen(QColor(0x79, 0x79, 0x79));
  G.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorSwatch::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) emit Clicked();
}

void TClickLabel::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) emit Clicked();
}
