/*
 * Edits one ARGB colour through many controls that are all refreshed by one setter, SetColor. The
 * working colour is the hue, saturation, luminance and alpha held by ColorQuad, which Color()
 * converts back to ARGB; FColor is the value last given to SetColor. The RGB tracks and number
 * boxes go through ReplaceByte, while the HSL and alpha tracks move the strip or the square, whose
 * Changed signal leads to SetColor. An opener calls ShowPopup, sets ColorEvent, then calls
 * SetOrgColor and ShowFormBase; Apply passes Color() to ColorEvent.
 */
#include "widgets/ColorDialogFormUnit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "widgets/WidgetLookUnit.h"
#include "core/TextUnit.h"
#include "widgets/ColorQuadUnit.h"
#include "imaging/HslUnit.h"
#include "widgets/PopupHostUnit.h"
#include "resources/ImageListUnit.h"
#include "stores/LogUnit.h"

TColorDialogForm* ColorDialogForm = nullptr;

namespace {

constexpr int PanelWidth = 241;
constexpr int PanelHeight = 294;
constexpr QRgb SelectedFill = 0xFF404040;

// Auto-exclusive buttons with the same parent form a group: checking one page button unchecks the
// other, and a click on the checked one leaves it checked.
QToolButton* PageButton(QWidget* Parent, const QString& Name, const QString& Text) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setText(Text);
  B->setCheckable(true);
  B->setAutoExclusive(true);
  B->setAutoRaise(true);
  return B;
}

QToolButton* PictureButton(QWidget* Parent, const QString& Name, int Picture) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setIcon(BlackImage(Picture));
  B->setIconSize(QSize(18, 18));
  B->setAutoRaise(true);
  return B;
}

// Tag says which byte of the colour the box edits: 0 red, 1 green, 2 blue, 3 alpha. The read-only
// HSL boxes carry -1 and must not be passed to ByteOfTag or ReplaceByte, which treat any tag
// outside 0 to 2 as alpha.
QLineEdit* NumberBox(QWidget* Parent, const QString& Name, int Tag, bool ReadOnly) {
  auto* Box = new QLineEdit(Parent);
  Box->setObjectName(Name);
  Box->setProperty("Tag", Tag);
  Box->setFixedWidth(44);
  Box->setReadOnly(ReadOnly);
  Box->setAlignment(Qt::AlignRight);
  return Box;
}

QString TwoDecimals(double V) { return QString::number(V, 'f', 2); }

// Rounds half to even, as the track values are taken.
int RoundEven(double V) { return int(std::nearbyint(V)); }

// Keeps a swatch's caption readable on its own colour: black above a lightness of 0.45, white at
// 0.45 and below.
QColor LabelColorFor(double Lightness) { return Lightness > 0.45 ? Qt::black : Qt::white; }

}  // namespace

TColorDialogForm::TColorDialogForm(TPopupHost* Host) : FHost(Host) {
  FormCreate();
}

// The panel's parent is the overlay, not this object, so it has to be deleted explicitly.
TColorDialogForm::~TColorDialogForm() {
  delete FormBase;  // with the track bars in it
}

void TColorDialogForm::FormCreate() {
  try {
    // The two buttons are built with their clean icons, so the flag must start false: SetDirty
    // changes the icons only when the flag changes.
    FDirty = false;
    FIsHex = false;
    ColorEvent = nullptr;
    // Without a host the panel has no parent, and ShowFormBase then leaves out the centring.
    QWidget* Overlay = FHost != nullptr ? FHost->PopupBase() : nullptr;
    FormBase = new QFrame(Overlay);
    FormBase->setObjectName(QStringLiteral("FormBase"));
    FormBase->setFixedSize(PanelWidth, PanelHeight);
    FormBase->setFrameShape(QFrame::Box);
    SetFillColor(FormBase, 0xFFF0F0F0);

    auto* Column = new QVBoxLayout(FormBase);
    Column->setContentsMargins(8, 8, 8, 8);
    Column->setSpacing(4);

    // Title bar.
    auto* Title = new QFrame(FormBase);
    SetFillColor(Title, 0xFFD8D8D8);
    auto* TitleRow = new QHBoxLayout(Title);
    TitleRow->setContentsMargins(2, 0, 2, 0);
    BtnRGB = PageButton(Title, QStringLiteral("BtnRGB"), QStringLiteral("RGB"));
    BtnHSL = PageButton(Title, QStringLiteral("BtnHSL"), QStringLiteral("HSL"));
    BtnRGB->setChecked(true);
    BtnApply = PictureButton(Title, QStringLiteral("BtnApply"), BlackIndex::ApplyClean);
    BtnCancel = PictureButton(Title, QStringLiteral("BtnCancel"), BlackIndex::CancelClean);
    TitleRow->addWidget(BtnRGB);
    TitleRow->addWidget(BtnHSL);
    TitleRow->addStretch(1);
    TitleRow->addWidget(BtnApply);
    TitleRow->addWidget(BtnCancel);
    Column->addWidget(Title);
    connect(BtnRGB, &QToolButton::clicked, this, &TColorDialogForm::BtnRGBClick);
    connect(BtnHSL, &QToolButton::clicked, this, &TColorDialogForm::BtnHSLClick);
    connect(BtnApply, &QToolButton::clicked, this, &TColorDialogForm::BtnApplyClick);
    connect(BtnCancel, &QToolButton::clicked, this, &TColorDialogForm::BtnCancelClick);

    // Square, hue strip and swatches.
    auto* PickRow = new QHBoxLayout;
    ColorQuad = new TColorQuad(FormBase);
    ColorQuad->setObjectName(QStringLiteral("ColorQuad"));
    ColorQuad->setFixedSize(113, 88);
    ColorPicker1 = new TColorPicker(FormBase);
    ColorPicker1->setObjectName(QStringLiteral("ColorPicker1"));
    ColorPicker1->setFixedSize(16, 88);
    // SetColor takes this link off while it loads a colour and puts it back afterwards.
    ColorPicker1->SetColorQuad(ColorQuad);
    PickRow->addWidget(ColorQuad);
    PickRow->addWidget(ColorPicker1);
    auto* Swatches = new QVBoxLayout;
    ColorBox1 = new TColorSwatch(FormBase, QStringLiteral("Original"));
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox = new TColorSwatch(FormBase, QStringLiteral("New"));
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    Swatches->addWidget(ColorBox1, 1);
    Swatches->addWidget(ColorBox, 1);
    auto* CodeRow = new QHBoxLayout;
    CodeRow->addWidget(new QLabel(QStringLiteral("#"), FormBase));
    ColorCodeBox = new QLineEdit(FormBase);
    ColorCodeBox->setObjectName(QStringLiteral("ColorCodeBox"));
    ColorCodeBox->setReadOnly(true);
    CodeRow->addWidget(ColorCodeBox, 1);
    Swatches->addLayout(CodeRow);
    PickRow->addLayout(Swatches, 1);
    Column->addLayout(PickRow);
    // This is how a change of the square reaches SetColor. The saturation, luminance and alpha
    // tracks set the square only and rely on this signal for the rest of the panel.
    connect(ColorQuad, &TColorQuad::Changed, this, &TColorDialogForm::ColorQuadChange);
    connect(ColorBox1, &TColorSwatch::Clicked, this, &TColorDialogForm::ResetClick);

    // The RGB and HSL pages.
    Pages = new QStackedWidget(FormBase);
    auto* RgbPage = new QWidget(Pages);
    RgbPage->setObjectName(QStringLiteral("TabItem1"));
    auto* RgbGrid = new QGridLayout(RgbPage);
    RgbGrid->setContentsMargins(0, 0, 0, 0);
    RedTrack = new TColorTrackBar(RgbPage, TBitmapType::btRed);
    GreenTrack = new TColorTrackBar(RgbPage, TBitmapType::btGreen);
    BlueTrack = new TColorTrackBar(RgbPage, TBitmapType::btBlue);
    RedBox = NumberBox(RgbPage, QStringLiteral("RedBox"), 0, false);
    GreenBox = NumberBox(RgbPage, QStringLiteral("GreenBox"), 1, false);
    BlueBox = NumberBox(RgbPage, QStringLiteral("BlueBox"), 2, false);
    const QString RgbNames[3] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    TColorTrackBar* RgbTracks[3] = {RedTrack, GreenTrack, BlueTrack};
    QLineEdit* RgbBoxes[3] = {RedBox, GreenBox, BlueBox};
    for (int I = 0; I < 3; ++I) {
      RgbTracks[I]->setObjectName(RgbNames[I] + QStringLiteral("Track"));
      RgbGrid->addWidget(new QLabel(RgbNames[I], RgbPage), I, 0);
      RgbGrid->addWidget(RgbTracks[I], I, 1);
      RgbGrid->addWidget(RgbBoxes[I], I, 2);
      connect(RgbTracks[I], &TFloatTrackBar::ValueChanged, this,
              [this, I](double V) { ReplaceByte(I, RoundEven(V)); });
    }
    auto* HslPage = new QWidget(Pages);
    HslPage->setObjectName(QStringLiteral("TabItem2"));
    auto* HslGrid = new QGridLayout(HslPage);
    HslGrid->setContentsMargins(0, 0, 0, 0);
    HueTrack = new TFloatTrackBar(HslPage, 0, 1, 0);
    HueTrack->setObjectName(QStringLiteral("HueTrack"));
    SatTrack = new TColorTrackBar(HslPage, TBitmapType::btSaturation);
    SatTrack->setObjectName(QStringLiteral("SatTrack"));
    LumTrack = new TColorTrackBar(HslPage, TBitmapType::btLuminance);
    LumTrack->setObjectName(QStringLiteral("LumTrack"));
    HueBox = NumberBox(HslPage, QStringLiteral("HueBox"), -1, true);
    SatBox = NumberBox(HslPage, QStringLiteral("SatBox"), -1, true);
    LumBox = NumberBox(HslPage, QStringLiteral("LumBox"), -1, true);
    HslGrid->addWidget(new QLabel(QStringLiteral("Hue"), HslPage), 0, 0);
    HslGrid->addWidget(HueTrack, 0, 1);
    HslGrid->addWidget(HueBox, 0, 2);
    HslGrid->addWidget(new QLabel(QStringLiteral("Sat"), HslPage), 1, 0);
    HslGrid->addWidget(SatTrack, 1, 1);
    HslGrid->addWidget(SatBox, 1, 2);
    HslGrid->addWidget(new QLabel(QStringLiteral("Lum"), HslPage), 2, 0);
    HslGrid->addWidget(LumTrack, 2, 1);
    HslGrid->addWidget(LumBox, 2, 2);
    Pages->addWidget(RgbPage);
    Pages->addWidget(HslPage);
    Column->addWidget(Pages);
    // Hue goes through the strip, so that the strip and the square linked to it move together;
    // saturation and luminance go straight to the square.
    connect(HueTrack, &TFloatTrackBar::ValueChanged, this, [this](double V) { ColorPicker1->SetHue(V); });
    connect(SatTrack, &TFloatTrackBar::ValueChanged, this, [this](double V) { ColorQuad->SetSat(V); });
    connect(LumTrack, &TFloatTrackBar::ValueChanged, this, [this](double V) { ColorQuad->SetLum(V); });

    // Alpha.
    auto* AlphaRow = new QHBoxLayout;
    AlphaRow->addWidget(new QLabel(QStringLiteral("Alpha"), FormBase));
    AlphaTrack = new TFloatTrackBar(FormBase, 0, 1, 1);
    AlphaTrack->setObjectName(QStringLiteral("AlphaTrack"));
    AlphaBox = NumberBox(FormBase, QStringLiteral("AlphaBox"), 3, false);
    AlphaRow->addWidget(AlphaTrack, 1);
    AlphaRow->addWidget(AlphaBox);
    Column->addLayout(AlphaRow);
    // Alpha is stored in the square as a fraction from 0 to 1, because Color() takes all four
    // parts from there.
    connect(AlphaTrack, &TFloatTrackBar::ValueChanged, this, [this](double V) { ColorQuad->SetAlpha(V); });

    // The pattern limits the characters, not the value: an empty box and "999" both pass, and
    // ColorBoxChange deals with them. An entry takes effect when editing ends, not at each key.
    // Each validator is owned by its box.
    for (QLineEdit* Box : {RedBox, GreenBox, BlueBox, AlphaBox}) {
      Box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Box));
      connect(Box, &QLineEdit::editingFinished, this, [this, Box] { ColorBoxChange(Box); });
    }

    // Decimal or hexadecimal boxes.
    auto* BaseRow = new QHBoxLayout;
    BaseRow->addStretch(1);
    Rectangle4 = new TClickLabel(QStringLiteral("10"), FormBase);
    Rectangle4->setObjectName(QStringLiteral("Rectangle4"));
    Rectangle5 = new TClickLabel(QStringLiteral("16"), FormBase);
    Rectangle5->setObjectName(QStringLiteral("Rectangle5"));
    for (TClickLabel* L : {Rectangle4, Rectangle5}) {
      L->setFixedSize(24, 18);
      L->setAlignment(Qt::AlignCenter);
      L->setAutoFillBackground(true);
      BaseRow->addWidget(L);
    }
    Column->addLayout(BaseRow);
    connect(Rectangle4, &TClickLabel::Clicked, this, [this] { SetIsHex(false); });
    connect(Rectangle5, &TClickLabel::Clicked, this, [this] { SetIsHex(true); });
    // Start decimal.
    FIsHex = true;
    // SetIsHex returns at once when the mode is unchanged, so the flag is first set to the
    // opposite. The call then colours the two labels and fills the four boxes with "0", as FColor
    // is still 0.
    SetIsHex(false);

    FormBase->hide();
  } catch (...) {
    LogException(QStringLiteral("TColorDialogForm.FormCreate"));
  }
}

// Alpha is rounded to the nearest byte: 0.5 * 255 = 127.5 gives 128. The result comes from the
// square, so it can differ from FColor between a move in the square and the SetColor that follows.
quint32 TColorDialogForm::Color() const {
  const quint8 Alpha = quint8(std::lround(ColorQuad->Alpha() * 255.0));
  return HslToRgb({ColorQuad->Hue(), ColorQuad->Sat(), ColorQuad->Lum()}, Alpha);
}

// isVisible is also false while a parent is hidden. This matters because once ShowFormBase has run
// nothing in this class hides FormBase itself; closing is left to the host.
bool TColorDialogForm::IsShown() const { return FormBase != nullptr && FormBase->isVisible(); }

// Opens the host's overlay only; the panel inside it appears with ShowFormBase, so an opener needs
// both calls.
void TColorDialogForm::ShowPopup() {
  if (FHost != nullptr) FHost->ShowPopup();
}

// Each opening starts on the RGB page, whichever page was used last. The panel is centred in the
// overlay as it is sized now: an overlay 641 wide puts it at x = (641 - 241) / 2 = 200.
void TColorDialogForm::ShowFormBase() {
  FormBase->setFixedSize(PanelWidth, PanelHeight);
  BtnRGB->setChecked(true);
  BtnHSL->setChecked(false);
  Pages->setCurrentIndex(0);
  if (QWidget* Overlay = FormBase->parentWidget())
    FormBase->move((Overlay->width() - FormBase->width()) / 2, (Overlay->height() - FormBase->height()) / 2);
  FormBase->show();
  FormBase->raise();
}

// Starts an editing session. TheFirst makes SetColor do its full work even when the colour equals
// the one left from the last session, including both gradient tracks. SetColor ends by marking the
// panel dirty, so the flag is cleared after it, not before.
void TColorDialogForm::SetOrgColor(quint32 AColor) {
  TheFirst = true;
  FOrgColor = AColor;
  ColorBox1->SetColor(AColor);
  ColorBox1->SetCaptionColor(LabelColorFor(RgbToHsl(AColor).L));
  SetColor(AColor);
  SetDirty(false);
  TheFirst = false;
}

void TColorDialogForm::SetColor(quint32 Value) {
  // An unchanged colour ends here, with the controls and the dirty state left as they are.
  if (Value == FColor && !TheFirst) return;
  try {
    FColor = Value;
    // Each setter below could otherwise signal back into ReplaceByte or ColorQuadChange while only
    // some of the controls hold the new colour. The blockers last until the end of the try block,
    // so a control added to the panel with a handler that changes the colour needs one too.
    const QSignalBlocker B1(ColorQuad), B2(ColorPicker1), B3(RedTrack), B4(GreenTrack), B5(BlueTrack), B6(HueTrack),
        B7(SatTrack), B8(LumTrack), B9(AlphaTrack), B10(RedBox), B11(GreenBox), B12(BlueBox), B13(AlphaBox);
    // Without the link the strip's SetHue below cannot act on the square, which gets its hue
    // directly. Both ways out of this method must restore the link.
    ColorPicker1->SetColorQuad(nullptr);

    const THsl Hsl = RgbToHsl(Value);
    ColorQuad->SetHue(Hsl.H);
    ColorQuad->SetSat(Hsl.S);
    ColorQuad->SetLum(Hsl.L);
    ColorQuad->SetAlpha(AlphaOf(Value) / 255.0);
    ColorPicker1->SetHue(Hsl.H);
    HueTrack->SetValue(Hsl.H);
    HueBox->setText(TwoDecimals(Hsl.H));
    if (TheFirst || LumTrack->Value() != Hsl.L) {
      LumTrack->UpdateLum(Hsl.H, Hsl.S);
      LumTrack->SetValue(Hsl.L);
      LumBox->setText(TwoDecimals(Hsl.L));
    }
    if (TheFirst || SatTrack->Value() != Hsl.S) {
      SatTrack->UpdateSat(Hsl.H, Hsl.L);
      SatTrack->SetValue(Hsl.S);
      SatBox->setText(TwoDecimals(Hsl.S));
    }
    AlphaTrack->SetValue(AlphaOf(Value) / 255.0);
    RedTrack->SetValue(RedOf(Value));
    GreenTrack->SetValue(GreenOf(Value));
    BlueTrack->SetValue(BlueOf(Value));
    // The texts come from FColor, which is why it is assigned at the top. For 0x80FF4000 the boxes
    // show 255, 64, 0 and 128, or FF, 40, 00 and 80 in hexadecimal mode.
    for (QLineEdit* Box : {RedBox, GreenBox, BlueBox, AlphaBox})
      Box->setText(ByteText(ByteOfTag(Box->property("Tag").toInt())));

    // The "New" swatch and the code show Color(), the value Apply would hand over, so the square
    // must have been loaded by now.
    ColorBox->SetColor(Color());
    ColorBox->SetCaptionColor(LabelColorFor(Hsl.L));
    ColorCodeBox->setText(QStringLiteral("%1").arg(Color(), 8, 16, QLatin1Char('0')).toUpper());
    ColorPicker1->SetColorQuad(ColorQuad);
    SetDirty(true);
  } catch (...) {
    // After a failure the strip would otherwise stay cut off from the square, and the hue track
    // with it.
    ColorPicker1->SetColorQuad(ColorQuad);
    LogException(QStringLiteral("TColorDialogForm.SetColor"));
  }
}

// The flag and the icons change together, so the flag should not be assigned elsewhere once the
// panel is built.
void TColorDialogForm::SetDirty(bool Dirty) {
  if (Dirty == FDirty) return;
  FDirty = Dirty;
  BtnApply->setIcon(BlackImage(Dirty ? BlackIndex::ApplyDirty : BlackIndex::ApplyClean));
  BtnCancel->setIcon(BlackImage(Dirty ? BlackIndex::CancelDirty : BlackIndex::CancelClean));
}

// Reads FColor and not the square, so the boxes show the last colour SetColor took. Alpha, tag 3,
// is the default case.
int TColorDialogForm::ByteOfTag(int Tag) const {
  switch (Tag) {
    case 0: return RedOf(FColor);
    case 1: return GreenOf(FColor);
    case 2: return BlueOf(FColor);
    default: return AlphaOf(FColor);
  }
}

// A byte of 10 becomes "0A" in hexadecimal mode, padded to two digits, and "10" in decimal mode.
QString TColorDialogForm::ByteText(int Value) const {
  return FIsHex ? QStringLiteral("%1").arg(Value, 2, 16, QLatin1Char('0')).toUpper() : QString::number(Value);
}

// Replaces one byte and keeps the other three from the square's present colour. The value is
// limited before the cast, which would otherwise wrap: 300 becomes 255, not 44. With C =
// 0x80FF4000, tag 1 and value 16, SetColor gets 0x80FF1000.
void TColorDialogForm::ReplaceByte(int Tag, int Value) {
  const quint32 C = Color();
  const quint8 V = quint8(qBound(0, Value, 255));
  switch (Tag) {
    case 0: SetColor(MakeArgb(AlphaOf(C), V, GreenOf(C), BlueOf(C))); break;
    case 1: SetColor(MakeArgb(AlphaOf(C), RedOf(C), V, BlueOf(C))); break;
    case 2: SetColor(MakeArgb(AlphaOf(C), RedOf(C), GreenOf(C), V)); break;
    default: SetColor(MakeArgb(V, RedOf(C), GreenOf(C), BlueOf(C))); break;
  }
}

// Turns the square's position into ARGB and hands it to SetColor for the other controls. A move
// too small to change a byte gives the same value, and SetColor returns at once.
void TColorDialogForm::ColorQuadChange() {
  try {
    SetColor(Color());
  } catch (...) {
    LogException(QStringLiteral("TColorDialogForm.ColorQuadChange"));
  }
}

void TColorDialogForm::ColorBoxChange(QLineEdit* Box) {
  try {
    // The "$" marks the text as hexadecimal for StrToInt32: "1F" is passed as "$1F" and gives 31.
    const QString Text = (FIsHex ? QStringLiteral("$") : QString()) + Box->text();
    const std::optional<qint32> V = StrToInt32(Text);
    // An empty box gives no number and "300" is too large for a byte; in both cases the colour
    // stays and the box gets its old text back.
    if (!V || *V < 0 || *V > 255) {
      NormalizeColorBox(Box);
      return;
    }
    ReplaceByte(Box->property("Tag").toInt(), *V);
  } catch (...) {
    LogException(QStringLiteral("TColorDialogForm.ColorBoxChange"));
  }
}

// Discards what was typed and shows the byte of FColor again, in the current number base.
void TColorDialogForm::NormalizeColorBox(QLineEdit* Box) {
  try {
    const QSignalBlocker Block(Box);
    Box->setText(ByteText(ByteOfTag(Box->property("Tag").toInt())));
  } catch (...) {
    LogException(QStringLiteral("TColorDialogForm.NormalizeColorBox"));
  }
}

// Switches how the four byte boxes are written and read; the colour itself does not change.
void TColorDialogForm::SetIsHex(bool IsHex) {
  if (IsHex == FIsHex) return;
  try {
    FIsHex = IsHex;
    const auto Style = [](QLabel* L, bool Chosen) {
      SetFillColor(L, Chosen ? SelectedFill : QRgb(0x00000000));
      SetTextColor(L, Chosen ? Qt::white : Qt::black);
    };
    Style(Rectangle5, IsHex);
    Style(Rectangle4, !IsHex);
    const QString Allowed = IsHex ? QStringLiteral("[0-9a-fA-F]*") : QStringLiteral("[0-9]*");
    // The pattern is changed before the text so that the new digits fit it: 255 becomes "FF",
    // which the decimal pattern would not match. The text is built from FColor, so an entry that
    // has not been taken yet is overwritten.
    for (QLineEdit* Box : {RedBox, GreenBox, BlueBox, AlphaBox}) {
      const QSignalBlocker Block(Box);
      // validator() returns a const pointer; the cast allows the box's own validator to be changed
      // in place instead of being replaced.
      if (auto* V = qobject_cast<QRegularExpressionValidator*>(const_cast<QValidator*>(Box->validator())))
        V->setRegularExpression(QRegularExpression(Allowed));
      Box->setText(ByteText(ByteOfTag(Box->property("Tag").toInt())));
    }
  } catch (...) {
    LogException(QStringLiteral("TColorDialogForm.SetIsHex"));
  }
}

// Only the visible page changes. SetColor updates the controls of both pages, so nothing has to be
// carried over here or in BtnHSLClick.
void TColorDialogForm::BtnRGBClick() {
  BtnHSL->setChecked(false);
  BtnRGB->setChecked(true);
  Pages->setCurrentIndex(0);
}

void TColorDialogForm::BtnHSLClick() {
  BtnRGB->setChecked(false);
  BtnHSL->setChecked(true);
  Pages->setCurrentIndex(1);
}

// Goes back to the colour the session started with. SetColor marks the panel dirty when the colour
// differs, so the flag is cleared afterwards.
void TColorDialogForm::ResetClick() {
  SetColor(FOrgColor);
  SetDirty(false);
}

// The colour is delivered before the popup closes. ColorEvent stays set after that, so each opener
// has to assign its own before the panel is used again.
void TColorDialogForm::BtnApplyClick() {
  if (ColorEvent) ColorEvent(Color());
  if (FHost != nullptr) FHost->HidePopup();
}

// ColorEvent is not called, so the opener keeps its colour. The edited colour stays in the
// controls until the next SetOrgColor.
void TColorDialogForm::BtnCancelClick() {
  if (FHost != nullptr) FHost->HidePopup();
}
