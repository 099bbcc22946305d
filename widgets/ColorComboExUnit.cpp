/*
 * Shows one ARGB colour as a swatch with its code and lets the user change it through the
 * program's shared colour picker. A click on the button hands the picker a callback and the
 * present colour; a confirmed colour comes back through ColorEvent to SetColor, which updates the
 * swatch and the text and then calls OnChange.
 */
#include "widgets/ColorComboExUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "widgets/WidgetLookUnit.h"
#include "widgets/ColorDialogFormUnit.h"
#include "resources/ImageListUnit.h"
#include "stores/LogUnit.h"

namespace {
// Pads to eight digits so that a low alpha keeps its place: 0x00FF8000 gives "00FF8000".
QString HexColor(quint32 Value) { return QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper(); }
}  // namespace

TColorComboEx::TColorComboEx(QWidget* AParent) : QFrame(AParent) {
  try {
    setObjectName(QStringLiteral("ColorComboEx"));
    setFixedSize(100, 22);
    setStyleSheet(QStringLiteral("TColorComboEx { background: white; border: 1px solid #797979; }"));
    auto* Row = new QHBoxLayout(this);
    Row->setContentsMargins(3, 4, 1, 3);
    Row->setSpacing(1);

    FColorBox = new QFrame(this);
    FColorBox->setFixedWidth(14);
    Row->addWidget(FColorBox);

    FLabel = new QLabel(this);
    QFont Font = FLabel->font();
    Font.setPixelSize(10);
    FLabel->setFont(Font);
    FLabel->setWordWrap(false);
    Row->addWidget(FLabel, 1);

    FGlyph = new QToolButton(this);
    FGlyph->setFixedSize(18, 16);
    FGlyph->setIcon(BlackImage(BlackIndex::Palette));
    FGlyph->setIconSize(QSize(14, 14));
    FGlyph->setAutoRaise(true);
    FGlyph->setToolTip(QStringLiteral("Choose a colour"));
    Row->addWidget(FGlyph);
    connect(FGlyph, &QToolButton::clicked, this, [this] { GlyphOnClick(); });

    SetColor(FColor);
  } catch (...) {
    LogException(QStringLiteral("TColorComboEx.Create"));
  }
}

// A deleted child leaves the frame's child list, so the base class does not delete it again.
TColorComboEx::~TColorComboEx() {
  // The label, the glyph, the swatch; the frame itself last.
  delete FLabel;
  delete FGlyph;
  delete FColorBox;
}

void TColorComboEx::SetColor(quint32 Value) {
  try {
    FColor = Value;
    SetFillColor(FColorBox, Value);
    FLabel->setText(QLatin1Char('#') + HexColor(Value));
    if (OnChange) OnChange(this);
  } catch (...) {
    LogException(QStringLiteral("TColorComboEx.SetColor"));
  }
}

void TColorComboEx::GlyphOnClick() {
  try {
    TColorDialogForm* Picker = ColorDialogForm;
    // An open picker still belongs to whoever opened it; going on would replace that one's
    // callback and colour.
    if (Picker == nullptr || Picker->IsShown()) return;
    Picker->ShowPopup();
    // The picker keeps the callback after it closes, so this selector may be gone when it is
    // called; the QPointer is then null and the colour is dropped.
    QPointer<TColorComboEx> Self(this);
    Picker->ColorEvent = [Self](quint32 AColor) {
      if (Self) Self->ColorEvent(AColor);
    };
    Picker->SetOrgColor(FColor);
    Picker->ShowFormBase();
  } catch (...) {
    LogException(QStringLiteral("TColorComboEx.GlyphOnClick"));
  }
}
