/*
 * The setters copy the widget's palette or font, change one entry and set the copy back, so its
 * other colours and font properties stay.
 */
#include "widgets/WidgetLookUnit.h"

#include <QToolButton>
#include <QWidget>
#include <cmath>

void SetFillColor(QWidget* Widget, QRgb Color) {
  QPalette P = Widget->palette();
  P.setColor(QPalette::Window, QColor::fromRgba(Color));
  Widget->setPalette(P);
  // Without this a child widget would not paint its Window colour.
  Widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* Widget, const QColor& Color) {
  QPalette P = Widget->palette();
  P.setColor(QPalette::WindowText, Color);
  Widget->setPalette(P);
}

void SetPixelFontSize(QWidget* Widget, double Pixels) {
  QFont F = Widget->font();
  // A pixel size must be above zero: 12.5 becomes 13, 0.2 becomes 1.
  F.setPixelSize(qMax(1, int(std::lround(Pixels))));
  Widget->setFont(F);
}

QToolButton* NewAccessoryButton(QWidget* Row, const QString& Name) {
  auto* Button = new QToolButton(Row);
  Button->setObjectName(Name);
  Button->setText(QStringLiteral("▶ …"));
  Button->setToolTip(QStringLiteral("Play with ..."));
  Button->setFixedSize(64, 44);
  return Button;
}
