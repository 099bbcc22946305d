#pragma once
// The colour picker's picking surfaces: the square of saturation (left to
// right) and luminance (bottom to top) at one hue, the hue strip linked to
// it, and colour swatches. Changed is emitted for every change, by the user
// or the program.

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>

class TColorQuad : public QWidget {
  Q_OBJECT
 public:
  explicit TColorQuad(QWidget* Parent);

  double Hue() const { return FHue; }
  double Sat() const { return FSat; }
  double Lum() const { return FLum; }
  double Alpha() const { return FAlpha; }
  void SetHue(double V);
  void SetSat(double V);
  void SetLum(double V);
  void SetAlpha(double V);

 signals:
  void Changed();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  void PickAt(const QPoint& At);
  double FHue = 0;
  double FSat = 0;
  double FLum = 0;
  double FAlpha = 1;
  QImage FCache;  // the square at FHue
  double FCacheHue = -1;
};

class TColorPicker : public QWidget {
  Q_OBJECT
 public:
  explicit TColorPicker(QWidget* Parent);

  double Hue() const { return FHue; }
  void SetHue(double V);
  // The square whose hue follows this strip (nullptr for none).
  void SetColorQuad(TColorQuad* Quad) { FQuad = Quad; }
  TColorQuad* ColorQuad() const { return FQuad; }

 signals:
  void Changed();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  double FHue = 0;
  QPointer<TColorQuad> FQuad;
};

// A colour swatch with a caption on it; a click reports Clicked.
class TColorSwatch : public QFrame {
  Q_OBJECT
 public:
  TColorSwatch(QWidget* Parent, const QString& Caption);
  void SetColor(quint32 Argb);
  quint32 Color() const { return FColor; }
  void SetCaptionColor(const QColor& Color);

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  quint32 FColor = 0xFF000000;
  QLabel* FLabel;
};

// A label that reports clicks.
class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
};
