/*
 * Builds one settings row from a TOptionsItem, moves values between the item and its editor, and
 * colours the caption by whether the value differs from the default. The constructor lays out the
 * widgets for the item's type; Open then shows the value and wires the editor. From there an edit
 * runs from the widget through FOnEdit to OnChange and on to the caller's FOnChange, while
 * SetControlToValue alone writes the item. Show, Take and Connect choose their branch by the class
 * of FControl, so a new kind of editor needs a branch in each, besides its case in BuildEditor.
 */
#include "widgets/OptionsRowUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "widgets/WidgetLookUnit.h"
#include "widgets/ColorComboExUnit.h"
#include "resources/ImageListUnit.h"
#include "widgets/GuardedControlsUnit.h"
#include "settings/IniFileUnit.h"
#include "widgets/ScrollBoxUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int RowInitialHeight = 42;
constexpr int UpperBandHeight = 30;
constexpr int HeaderHeight = 20;
// A minimum, not a fixed height: the hint wraps, so a long one makes its row taller.
constexpr int HintHeight = 15;
constexpr int SideButtonWidth = 18;
constexpr QRgb RowFill = 0xFFFFFFFF;
constexpr QRgb HeaderFill = 0xFFC0C0C0;
constexpr QRgb SeparatorColor = 0xFFD3D3D3;
constexpr QRgb HintColor = 0xFF808080;
constexpr QRgb CaptionBlue = 0xFF0000FF;
constexpr QRgb CaptionBlack = 0xFF000000;

// A label that trims its text at character boundaries when too narrow.
class TTrimmedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Replaces QLabel's own painting, so the text is drawn plain and on one line. Eliding at paint
  // time leaves text() whole, and a wider label shows more of it again.
  void paintEvent(QPaintEvent*) override {
    QPainter G(this);
    G.setPen(palette().color(foregroundRole()));
    const QRect R = contentsRect();
    G.drawText(R, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, R.width()));
  }
  // A minimum width of 0 lets a layout squeeze the label below its text width; with QLabel's own
  // hint the text would hold the row open instead of being trimmed.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
};

QString YesNo(bool Checked) { return Checked ? QStringLiteral("Yes") : QStringLiteral("No"); }

}  // namespace

TOptionsItemRow::TOptionsItemRow(TOptionsItem& Item, TVertScrollBox* Parent)
    : FItem(Item), FType(Item.ItemType()), FDigits(Item.Digits()) {
  // An itUnknown item also takes the editor branch: it gets a caption and a hint, but BuildEditor
  // gives it no control.
  if (FType == itHeader) {
    BuildHeader(Item, Parent);
  } else {
    BuildEditorRow(Item, Parent);
  }
}

TOptionsItemRow::~TOptionsItemRow() {
  // Each part is freed once, its reference cleared first; the row goes last.
  const auto Free = [](auto& Part) {
    // The pointer is copied out because clearing the reference would lose it. Parts that were not
    // built, such as the hint of a heading bar, are null here, and deleting null does nothing.
    auto* Doomed = Part.data();
    Part = nullptr;
    delete Doomed;
  };
  // Children go before their parents. A part that has already gone with its parent has a cleared
  // QPointer, so it is not deleted twice.
  Free(FSubControl);
  Free(FEditButton);
  Free(FControl);
  Free(FCaption);
  Free(FRectangle);
  Free(FSeparator);
  Free(FUpperPanel);
  Free(FHintLabel);
  Free(FPanel);
}

void TOptionsItemRow::BuildPanel(const QString& Name, QRgb Fill) {
  // Has no parent until AddRow puts it into the scroll box at the end of the build.
  FPanel = new QWidget;
  FPanel->setObjectName(Name);
  auto* PanelLayout = new QVBoxLayout(FPanel);
  PanelLayout->setContentsMargins(0, 0, 0, 0);
  FRectangle = new QFrame(FPanel);
  SetFillColor(FRectangle, Fill);
  PanelLayout->addWidget(FRectangle);
}

void TOptionsItemRow::BuildHeader(const TOptionsItem& Item, TVertScrollBox* Parent) {
  BuildPanel(QStringLiteral("Header_") + Item.Caption(), HeaderFill);
  FPanel->setFixedHeight(HeaderHeight);
  auto* Inner = new QHBoxLayout(FRectangle);
  Inner->setContentsMargins(8, 0, 8, 0);
  FCaption = new TTrimmedLabel(Item.Caption(), FRectangle);
  FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Inner->addWidget(FCaption);
  Parent->AddRow(FPanel);
}

void TOptionsItemRow::BuildEditorRow(const TOptionsItem& Item, TVertScrollBox* Parent) {
  BuildPanel(QStringLiteral("Row_") + Item.KeyName(), RowFill);
  FPanel->setMinimumHeight(RowInitialHeight);

  auto* Column = new QVBoxLayout(FRectangle);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);

  FUpperPanel = new QWidget(FRectangle);
  FUpperPanel->setFixedHeight(UpperBandHeight);
  auto* Band = new QHBoxLayout(FUpperPanel);
  Band->setContentsMargins(8, 0, 8, 0);
  Band->setSpacing(8);
  FCaption = new TTrimmedLabel(Item.Caption(), FUpperPanel);
  FCaption->setObjectName(QStringLiteral("Caption_") + Item.KeyName());
  FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Ends the caption at the middle of the scroll box, the 8 being the band's left margin: a width
  // of 400 gives 200 - 8 = 192, and 8 + 192 is 200 again. The width is read once, while the row is
  // built, and does not follow a later resize.
  FCaption->setFixedWidth(int(std::lround(Parent->width() / 2.0)) - 8);
  SetPixelFontSize(FCaption, 12);
  Band->addWidget(FCaption);

  // FUpperPanel must exist by now, since BuildEditor makes it the parent of the control.
  FControl = BuildEditor(Item);
  if (FControl != nullptr) {
    FControl->setObjectName(QStringLiteral("Editor_") + Item.KeyName());
    // Editors of a fixed size keep to the left of the room.
    const bool Fixed = FControl->minimumWidth() == FControl->maximumWidth();
    Band->addWidget(FControl, Fixed ? 0 : 1, Qt::AlignVCenter);
    if (Fixed) Band->addStretch(1);
  } else {
    Band->addStretch(1);
  }
  Column->addWidget(FUpperPanel);

  FHintLabel = new QLabel(Item.HintText(), FRectangle);
  FHintLabel->setWordWrap(true);
  FHintLabel->setMinimumHeight(HintHeight);
  FHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FHintLabel->setContentsMargins(8, 0, 8, 2);
  SetPixelFontSize(FHintLabel, 10.8);
  SetTextColor(FHintLabel, QColor::fromRgba(HintColor));
  Column->addWidget(FHintLabel);

  FSeparator = new QFrame(FRectangle);
  FSeparator->setFixedHeight(1);
  SetFillColor(FSeparator, SeparatorColor);
  Column->addWidget(FSeparator);

  // Comes last because AddRow also shows the row, which is complete by then.
  Parent->AddRow(FPanel);
}

// Makes the control for FType and sets its limits and tooltip, but not its value, which Show puts
// in later. Returns null for a type without an editor, and the callers cope with that.
QWidget* TOptionsItemRow::BuildEditor(const TOptionsItem& Item) {
  switch (FType) {
    case itString:
    case itPassword:
    case itFolder:
    case itFile: {
      auto* Edit = new QLineEdit(FUpperPanel);
      if (FType == itPassword) {
        Edit->setEchoMode(QLineEdit::Password);
        FSubControl = Edit->addAction(BlackImage(BlackIndex::Reveal), QLineEdit::TrailingPosition);
        FSubControl->setCheckable(true);
        FSubControl->setToolTip(QStringLiteral("Show the password"));
        // Edit is both the context and the only capture, so the connection ends with the line edit
        // and does not depend on the row object.
        QObject::connect(FSubControl, &QAction::toggled, Edit, [Edit](bool Shown) {
          Edit->setEchoMode(Shown ? QLineEdit::Normal : QLineEdit::Password);
        });
      } else if (FType == itFolder || FType == itFile) {
        FEditButton = Edit->addAction(BlackImage(BlackIndex::Browse), QLineEdit::TrailingPosition);
        FEditButton->setToolTip(FType == itFolder ? QStringLiteral("フォルダを選択") : QStringLiteral("Choose a file"));
        QObject::connect(FEditButton, &QAction::triggered, Edit, [this] { Browse(); });
      }
      return Edit;
    }
    case itInteger:
    case itSingle: {
      auto* Box = new TNumberBoxEx(FUpperPanel);
      const bool IsInteger = FType == itInteger;
      // Whole numbers get no decimals; for itSingle a negative digit count is treated as 0.
      Box->setDecimals(IsInteger ? 0 : qMax(0, FDigits));
      if (Item.HasRange()) {
        // Integer limits are cut towards zero, so a range of -2.7 to 9.9 becomes -2 to 9.
        Box->setRange(IsInteger ? std::trunc(Item.Min()) : Item.Min(), IsInteger ? std::trunc(Item.Max()) : Item.Max());
      } else {
        // Without a range of its own, an integer may take any 32-bit signed value. A double holds
        // both ends exactly.
        Box->setRange(IsInteger ? double(std::numeric_limits<qint32>::min()) : -1e9,
                      IsInteger ? double(std::numeric_limits<qint32>::max()) : 1e9);
      }
      const double Step = IsInteger ? std::trunc(Item.Step()) : Item.Step();
      // A step that is zero or negative would leave the arrows useless, so it becomes 1. This also
      // catches an integer step of 0.5, which truncates to 0.
      Box->setSingleStep(Step > 0 ? Step : 1);
      if (IsInteger) {
        Box->setToolTip(QStringLiteral("初期値: ") + QString::number(VariantToInt(Item.DefaultValue())));
      } else if (FDigits >= 1) {
        Box->setToolTip(QStringLiteral("初期値: ") + FloatToStrLocale(VariantToDouble(Item.DefaultValue()), FDigits));
      }
      return Box;
    }
    case itBoolean:
      return new QCheckBox(FUpperPanel);
    case itStrList: {
      auto* Box = new TComboBoxEx(FUpperPanel);
      // The setting's value is the position in this list, as Show and Take use the index. Changing
      // the order of the fields therefore changes what a stored value means.
      Box->addItems(SplitItemFields(Item.ArrayStr()));
      return Box;
    }
    case itColor:
      return new TColorComboEx(FUpperPanel);
    // Listed instead of using a default label, so that a compiler can warn when a new item type
    // has no case here.
    case itHeader:
    case itUnknown:
      break;
  }
  return nullptr;
}

void TOptionsItemRow::Browse() {
  auto* Edit = qobject_cast<QLineEdit*>(FControl);
  if (Edit == nullptr) return;
  // Both dialogs open in AppDir, whatever path the edit holds at the time.
  const QString Chosen = FType == itFolder
                             ? QFileDialog::getExistingDirectory(FControl, QStringLiteral("フォルダを選択"), AppDir)
                             : QFileDialog::getOpenFileName(FControl, QString(), AppDir);
  // An empty result means the dialog was cancelled; the old path stays and no edit is reported.
  if (Chosen.isEmpty()) return;
  Edit->setText(Chosen);
  // setText does not emit textEdited, so the choice has to be reported by hand. FOnEdit is empty
  // until Connect has run, hence the test.
  if (FOnEdit) FOnEdit(Edit);
}

// A null FControl fails each cast, so the call does nothing on a row without an editor.
void TOptionsItemRow::Show(const QVariant& Value) {
  if (auto* Edit = qobject_cast<QLineEdit*>(FControl)) {
    Edit->setText(Value.toString());
  } else if (auto* Box = qobject_cast<TNumberBoxEx*>(FControl)) {
    Box->InitValue(VariantToDouble(Value));
  } else if (auto* Check = qobject_cast<QCheckBox*>(FControl)) {
    Check->setChecked(Value.toBool());
    // Needed even when the box keeps its state: toggled is emitted only on a change, so a new box
    // that is given false would otherwise stay without text.
    UpdateCheckText();
  } else if (auto* List = qobject_cast<TComboBoxEx*>(FControl)) {
    List->InitValue(VariantToInt(Value));
  } else if (auto* Colour = qobject_cast<TColorComboEx*>(FControl)) {
    Colour->SetColor(VariantToColor(Value));
  }
}

// Reads the editor without changing the item. A row without an editor gives an invalid QVariant.
QVariant TOptionsItemRow::Take() const {
  if (auto* Edit = qobject_cast<QLineEdit*>(FControl)) return Edit->text();
  if (auto* Box = qobject_cast<TNumberBoxEx*>(FControl)) return Box->value();
  if (auto* Check = qobject_cast<QCheckBox*>(FControl)) return Check->isChecked();
  if (auto* List = qobject_cast<TComboBoxEx*>(FControl)) return List->currentIndex();
  // The colour is stored as a signed 32-bit number: the bits 0xFFFF0000 come out as -65536.
  if (auto* Colour = qobject_cast<TColorComboEx*>(FControl)) return qint32(Colour->Color());
  return QVariant();
}

// Call once per row, with a callable OnEdit. A second call would add another signal connection and
// report each edit twice, and the handlers below call FOnEdit without testing it.
void TOptionsItemRow::Connect(const TNotifyEvent& OnEdit) {
  FOnEdit = OnEdit;
  if (auto* Edit = qobject_cast<QLineEdit*>(FControl)) {
    // textEdited reports typing but not setText, so a value put in by Show is not taken for a
    // user's edit.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [this, Edit] { FOnEdit(Edit); });
  } else if (auto* Box = qobject_cast<TNumberBoxEx*>(FControl)) {
    QObject::connect(Box, &TNumberBoxEx::OnValueChange, Box, [this](QObject* Sender) { FOnEdit(Sender); });
  } else if (auto* Check = qobject_cast<QCheckBox*>(FControl)) {
    QObject::connect(Check, &QCheckBox::toggled, Check, [this, Check] { FOnEdit(Check); });
  } else if (auto* List = qobject_cast<TComboBoxEx*>(FControl)) {
    QObject::connect(List, &TComboBoxEx::OnValueChange, List, [this](QObject* Sender) { FOnEdit(Sender); });
  } else if (auto* Colour = qobject_cast<TColorComboEx*>(FControl)) {
    // A single callback slot, not a signal: assigning it replaces any earlier handler.
    Colour->OnChange = [this](QObject* Sender) { FOnEdit(Sender); };
  }
}

void TOptionsItemRow::SetCaptionColor(QRgb Color) {
  if (FCaption != nullptr) SetTextColor(FCaption, QColor::fromRgba(Color));
}

void TOptionsItemRow::SetCaptionStyleColor() {
  if (FCaption == nullptr) return;
  // A default palette overrides no colour, so the label inherits its text colour again.
  FCaption->setPalette(QPalette());
}

void TOptionsItemRow::UpdateCheckText() {
  if (auto* Check = qobject_cast<QCheckBox*>(FControl)) Check->setText(YesNo(Check->isChecked()));
}

// ------------------------------------------------ the row and its item

void TOptionsItemRow::Open(const TNotifyEvent& OnChange) {
  if (FType == itHeader) return;
  if (FType == itUnknown) {
    LogDebug(QStringLiteral("TOptionsItem.CreateControl"));
    return;
  }
  Show(FItem.Value());
  UpdateCaptionColor(false);
  // Wired after the initial value, so building the row reports nothing.
  FOnChange = OnChange;
  // The parameter OnChange hides the method of that name, so this-> is needed to reach the method.
  Connect([this](QObject* Sender) { this->OnChange(Sender); });
}

// Compares the item's stored value, not the text in the editor, so an edit counts only after
// SetControlToValue. With TextOnlyToBlue, a text setting that does not differ keeps the caption
// colour it has; the other types are coloured either way.
void TOptionsItemRow::UpdateCaptionColor(bool TextOnlyToBlue) {
  const QVariant& Value = FItem.Value();
  const QVariant& Default = FItem.DefaultValue();
  switch (FType) {
    case itString:
    case itPassword:
    case itFolder:
    case itFile: {
      const QString DefaultText = Default.toString();
      // A text setting with an empty default is never marked as changed, whatever its value.
      if (!DefaultText.isEmpty() && Value.toString() != DefaultText) {
        SetCaptionColor(CaptionBlue);
      } else if (!TextOnlyToBlue) {
        SetCaptionStyleColor();
      }
      break;
    }
    case itSingle: {
      // Compared as formatted text, so a difference that does not show at FDigits places does not
      // count as a change.
      const bool Same = FDigits >= 1 && FloatToStrLocale(VariantToDouble(Value), FDigits) ==
                                            FloatToStrLocale(VariantToDouble(Default), FDigits);
      SetCaptionColor(Same ? CaptionBlack : CaptionBlue);
      break;
    }
    case itInteger:
    case itStrList:
      SetCaptionColor(VariantToInt(Value) == VariantToInt(Default) ? CaptionBlack : CaptionBlue);
      break;
    case itBoolean:
      SetCaptionColor(Value.toBool() == Default.toBool() ? CaptionBlack : CaptionBlue);
      break;
    case itColor:
      SetCaptionColor(VariantToColor(Value) == VariantToColor(Default) ? CaptionBlack : CaptionBlue);
      break;
    case itHeader:
    case itUnknown:
      break;
  }
}

void TOptionsItemRow::SetValueToControl() {
  try {
    if (FType == itHeader || FType == itUnknown) {
      LogDebug(QStringLiteral("TOptionsItem.SetValueToControl"));
      return;
    }
    Show(FItem.Value());
    // Passes true, so a text row's caption can turn blue here but is not set back to the style
    // colour, as it is in Open.
    UpdateCaptionColor(true);
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.SetValueToControl"));
  }
}

void TOptionsItemRow::SetDefaultValueToControl() {
  try {
    if (FType == itUnknown) {
      LogDebug(QStringLiteral("TOptionsItem.SetDefaultValueToControl"));
    } else if (FType != itHeader) {
      Show(FItem.DefaultValue());
    }
    // Set directly because UpdateCaptionColor would compare the item's value, which has not
    // changed, and could paint the caption blue while the default is on show. Heading bars reach
    // this line too.
    SetCaptionColor(CaptionBlack);
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.SetDefaultValueToControl"));
  }
}

void TOptionsItemRow::SetControlToValue() {
  try {
    if (FType == itHeader || FType == itUnknown) {
      LogDebug(QStringLiteral("TOptionsItem.SetControlToValue"));
      return;
    }
    // The caption keeps its colour here; it is compared again at the next SetValueToControl.
    FItem.SetValue(Take());
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.SetControlToValue"));
  }
}

void TOptionsItemRow::OnChange(QObject* Sender) {
  // Runs inside Qt's signal delivery, where an exception must not escape into the event loop, so a
  // failure in the caller's handler is logged and ends here.
  try {
    UpdateCheckText();
    if (FOnChange) FOnChange(Sender);
  } catch (...) {
    LogException(QStringLiteral("TOptionsItem.OnChange"));
  }
}
