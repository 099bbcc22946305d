#pragma once
// A colour selector: a swatch, the colour as "#AARRGGBB" and a button that
// opens the colour picker in the settings overlay.

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

class TColorComboEx : public QFrame {
  Q_OBJECT
 public:
  explicit TColorComboEx(QWidget* AParent);
  ~TColorComboEx() override;

  quint32 Color() const { return FColor; }
  // Shows the colour and reports it through OnChange (also when the program
  // sets it).
  void SetColor(quint32 Value);
  // Where a colour confirmed in the picker arrives.
  void ColorEvent(quint32 AColor) { SetColor(AColor); }

  std::function<void(QObject* Sender)> OnChange;

  QToolButton* Glyph() const { return FGlyph; }
  void GlyphOnClick();

 private:
  quint32 FColor = 0xFFFFFFFF;
  QFrame* FColorBox = nullptr;
  QLabel* FLabel = nullptr;
  QToolButton* FGlyph = nullptr;
};
