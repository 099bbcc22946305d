#pragma once
// Track bars of the colour picker: a horizontal bar with a floating-point
// value, and TColorTrackBar, which paints its own colour gradient.
// ValueChanged is emitted for every change, by the user or the program.

#include <QWidget>

class TFloatTrackBar : public QWidget {
  Q_OBJECT
 public:
  TFloatTrackBar(QWidget* Parent, double Min, double Max, double Value);

  double Min() const { return FMin; }
  double Max() const { return FMax; }
  double Value() const { return FValue; }
  void SetValue(double Value);

 signals:
  void ValueChanged(double Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  // The colour at position P (0 at the start, 1 at the end), or an invalid
  // colour for a plain groove.
  virtual QColor GrooveColorAt(double P) const;
  QRect GrooveRect() const;

 private:
  void SetFromX(int X);
  double FMin;
  double FMax;
  double FValue;
};

enum class TBitmapType { btRed, btGreen, btBlue, btSaturation, btLuminance };

class TColorTrackBar : public TFloatTrackBar {
  Q_OBJECT
 public:
  TColorTrackBar(QWidget* AOwner, TBitmapType BitmapType);

  TBitmapType BitmapType() const { return FBitmapType; }
  // For a luminance bar: the hue and saturation its gradient runs at.
  void UpdateLum(double H, double S);
  // For a saturation bar: the hue and luminance its gradient runs at.
  void UpdateSat(double H, double L);

 protected:
  QColor GrooveColorAt(double P) const override;

 private:
  TBitmapType FBitmapType;
  double FHue = 0.5;
  double FSat = 0.5;
  double FLum = 0.5;
};
