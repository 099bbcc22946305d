#pragma once
// Small helpers for the look of widgets: a solid background, a text colour,
// a font size in pixels (the designs give sizes in pixels).

#include <QColor>

class QString;
class QToolButton;
class QWidget;

void SetFillColor(QWidget* Widget, QRgb Color);
void SetTextColor(QWidget* Widget, const QColor& Color);
void SetPixelFontSize(QWidget* Widget, double Pixels);

// A list row's accessory button: "Play with ..." opens the play menu.
QToolButton* NewAccessoryButton(QWidget* Row, const QString& Name);
