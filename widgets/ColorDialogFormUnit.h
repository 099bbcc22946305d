#pragma once
// The colour picker. Its panel (FormBase) lives in the control window's
// settings overlay and edits one ARGB colour on an RGB or an HSL page, with
// alpha, hexadecimal or decimal number boxes, and the colour it was opened
// with next to the new one. "Apply" hands the colour to ColorEvent.

#include <QObject>
#include <functional>

#include "widgets/ColorTrackBarUnit.h"

class QFrame;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class TClickLabel;
class TColorPicker;
class TColorQuad;
class TColorSwatch;
class TPopupHost;

class TColorDialogForm : public QObject {
  Q_OBJECT
 public:
  // Builds the panel hidden inside Host's overlay.
  explicit TColorDialogForm(TPopupHost* Host);
  ~TColorDialogForm() override;

  // The colour shown: the square's hue, saturation and luminance with its alpha.
  quint32 Color() const;
  void SetColor(quint32 Value);
  void SetOrgColor(quint32 AColor);
  void ShowFormBase();
  bool IsShown() const;
  void ShowPopup();

  // Where a confirmed colour goes.
  std::function<void(quint32)> ColorEvent;

  QFrame* FormBase = nullptr;
  bool Dirty() const { return FDirty; }
  bool IsHex() const { return FIsHex; }

 private:
  void FormCreate();
  void SetDirty(bool Dirty);
  void SetIsHex(bool IsHex);
  void NormalizeColorBox(QLineEdit* Box);
  void ColorBoxChange(QLineEdit* Box);
  void ColorQuadChange();
  void ReplaceByte(int Tag, int Value);
  QString ByteText(int Value) const;
  int ByteOfTag(int Tag) const;

  void BtnRGBClick();
  void BtnHSLClick();
  void BtnApplyClick();
  void BtnCancelClick();
  void ResetClick();

  TPopupHost* FHost;
  quint32 FColor = 0;
  quint32 FOrgColor = 0;
  bool FDirty = true;
  bool FIsHex = false;
  bool TheFirst = false;

  QToolButton* BtnRGB = nullptr;
  QToolButton* BtnHSL = nullptr;
  QToolButton* BtnApply = nullptr;
  QToolButton* BtnCancel = nullptr;
  TColorQuad* ColorQuad = nullptr;
  TColorPicker* ColorPicker1 = nullptr;
  TColorSwatch* ColorBox1 = nullptr;  // "Original"
  TColorSwatch* ColorBox = nullptr;   // "New"
  QLineEdit* ColorCodeBox = nullptr;
  QStackedWidget* Pages = nullptr;
  TColorTrackBar* RedTrack = nullptr;
  TColorTrackBar* GreenTrack = nullptr;
  TColorTrackBar* BlueTrack = nullptr;
  TColorTrackBar* LumTrack = nullptr;
  TColorTrackBar* SatTrack = nullptr;
  TFloatTrackBar* HueTrack = nullptr;
  TFloatTrackBar* AlphaTrack = nullptr;
  QLineEdit* RedBox = nullptr;
  QLineEdit* GreenBox = nullptr;
  QLineEdit* BlueBox = nullptr;
  QLineEdit* AlphaBox = nullptr;
  QLineEdit* HueBox = nullptr;
  QLineEdit* SatBox = nullptr;
  QLineEdit* LumBox = nullptr;
  TClickLabel* Rectangle4 = nullptr;  // "10"
  TClickLabel* Rectangle5 = nullptr;  // "16"
};

// The program's colour picker while it exists (the program object sets it).
extern TColorDialogForm* ColorDialogForm;
