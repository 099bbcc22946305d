#pragma once
// Small helpers for the look of widgets: a solid background, a text colour,
// a font size in pixels (the designs give sizes in pixels).

#include <QColor>

class QWidget;

void SetFillColor(QWidget* Widget, QRgb Color);
void SetTextColor(QWidget* Widget, const QColor& Color);
void SetPixelFontSize(QWidget* Widget, double Pixels);
