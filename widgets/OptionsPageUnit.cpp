/*
 * Connects the sections of the settings with the widgets that edit them. A menu button carries its
 * section's index; a click frees the current rows, makes the new section current and builds a row
 * for each item. The rows report edits to PageChange, which locks the menu until Apply or Cancel
 * has dealt with them, or Default has replaced them. Apply, Cancel and Default walk the same rows
 * through ForEachRow. The null checks let the page work with some of its widgets absent.
 */
#include "widgets/OptionsPageUnit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>

#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"
#include "widgets/OptionsRowUnit.h"
#include "widgets/ScrollBoxUnit.h"

namespace {
constexpr int MenuButtonWidth = 72;
}

TOptionsPage::TOptionsPage(TOptions& Settings, TVertScrollBox* ControlParent, THorzScrollBox* MenuBase,
                           QAbstractButton* ApplyButton, QAbstractButton* CancelButton,
                           QAbstractButton* DefaultButton)
    : FSettings(Settings),
      FControlParent(ControlParent),
      FMenuBase(MenuBase),
      FApplyButton(ApplyButton),
      FCancelButton(CancelButton),
      FDefaultButton(DefaultButton),
      FUploadStatus(QStringLiteral("No upload yet")) {
  try {
    if (FApplyButton) connect(FApplyButton, &QAbstractButton::clicked, this, &TOptionsPage::ApplyClick);
    if (FCancelButton) connect(FCancelButton, &QAbstractButton::clicked, this, &TOptionsPage::CancelClick);
    if (FDefaultButton) connect(FDefaultButton, &QAbstractButton::clicked, this, &TOptionsPage::DefaultClick);
    // Nothing has been edited yet, so there is nothing to apply or cancel.
    if (FCancelButton) FCancelButton->setEnabled(false);
    if (FApplyButton) FApplyButton->setEnabled(false);

    // A section with a menu caption gets a button, in file order; the FTP
    // section only in debug mode (IsDebug as the page is made).
    const bool Debug = FSettings.NonUI() != nullptr && FSettings.NonUI()->IsDebug();
    // Tag is the index in FSettings, not the place in FButtonList. If section 1 of three has no
    // caption, the two buttons carry tags 0 and 2.
    for (int Tag = 0; Tag < FSettings.SectionCount(); ++Tag) {
      TOptionsItemList* Section = FSettings.Section(Tag);
      if (Section->OptionsClassName().isEmpty()) continue;
      if (Section == FSettings.FTP() && !Debug) continue;
      AddMenuButton(Tag, Section->OptionsClassName());
    }
    FFirstButton = FButtonList.isEmpty() ? nullptr : FButtonList.first();
  } catch (...) {
    LogException(QStringLiteral("TOptions.Create"));
  }
}

void TOptionsPage::AddMenuButton(int Tag, const QString& MenuCaption) {
  if (FMenuBase == nullptr) return;
  auto* Button = new QToolButton;
  Button->setObjectName(QStringLiteral("MenuButton_") + MenuCaption);
  Button->setText(MenuCaption);
  Button->setProperty("Tag", Tag);
  Button->setFixedWidth(MenuButtonWidth);
  QFont Font = Button->font();
  Font.setPixelSize(11);
  Button->setFont(Font);
  Button->setCheckable(true);
  // Auto-exclusive buttons with the same parent uncheck each other, so the checked one marks the
  // section shown.
  Button->setAutoExclusive(true);
  Button->setToolTip(QStringLiteral("Scroll with a mouse wheel"));
  FMenuBase->AddItem(Button);
  connect(Button, &QToolButton::clicked, this, [this, Button] { MenuButtonClick(Button); });
  FButtonList.append(Button);
}

TOptionsPage::~TOptionsPage() {
  try {
    // FButtonList holds plain pointers, so the buttons must still exist here: destroy the page
    // before the widgets that hold them.
    for (QToolButton* Button : FButtonList) delete Button;
    FButtonList.clear();
    FFirstButton = nullptr;
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(ButtonList)"));
  }
  // A separate block, so the rows are freed even if freeing the buttons failed.
  try {
    ShowUploadLine(false);
    FCurrentItemList = nullptr;
    FRows.clear();
  } catch (...) {
    LogException(QStringLiteral("TOptions.Destroy(ClassList)"));
  }
}

void TOptionsPage::FirstButtonClick() {
  if (FFirstButton == nullptr) return;
  // setChecked does not emit clicked, so the handler is called directly.
  FFirstButton->setChecked(true);
  MenuButtonClick(FFirstButton);
}

bool TOptionsPage::PageActive() const {
  // Asks whether the parent would be visible if its window were shown. It is false on a tab that
  // is not current, but a hidden window alone does not make it false.
  return FControlParent != nullptr && FControlParent->isVisibleTo(FControlParent->window());
}

// ------------------------------------------------------------------- rows

TOptionsPage::TRows& TOptionsPage::RowsOf(TOptionsItemList& Section) {
  // The first use of a section creates its entry. The key is the section's address, so a section
  // must not move while the page lives. The vector grows to the item count and never shrinks,
  // which keeps every item index valid.
  TRows& Rows = FRows[&Section];
  if (int(Rows.size()) < Section.Count()) Rows.resize(size_t(Section.Count()));
  return Rows;
}

void TOptionsPage::ForEachRow(TOptionsItemList& Section, const char* Context,
                              const std::function<void(TOptionsItem&, std::unique_ptr<TOptionsItemRow>&)>& Step) {
  try {
    TRows& Rows = RowsOf(Section);
    for (int I = 0; I < Section.Count(); ++I) Step(*Section.Item(I), Rows[size_t(I)]);
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
}

void TOptionsPage::CreateControl(TOptionsItem& Item, std::unique_ptr<TOptionsItemRow>& Row) {
  const char* Context = Item.ItemType() == itHeader ? "TOptionsItem.CreateHeader" : "TOptionsItem.CreateControl";
  // Caught per item, so a row that fails leaves its place to the checks in the handlers and the
  // rows after it are still built.
  try {
    if (FControlParent == nullptr) return;
    // Frees the old row before the new one is made; the assignment alone would destroy it after,
    // with both in the parent for a moment.
    Row.reset();
    Row = std::make_unique<TOptionsItemRow>(Item, FControlParent);
    Row->Open([this](QObject* Sender) { PageChange(Sender); });
  } catch (...) {
    LogException(QString::fromLatin1(Context));
  }
}

void TOptionsPage::CreateControls(TOptionsItemList& Section) {
  ForEachRow(Section, "TOptionsItemList.CreateControls",
             [this](TOptionsItem& Item, std::unique_ptr<TOptionsItemRow>& Row) { CreateControl(Item, Row); });
}

void TOptionsPage::FreeControls(TOptionsItemList& Section) {
  ForEachRow(Section, "TOptionsItemList.FreeControls", [](TOptionsItem&, std::unique_ptr<TOptionsItemRow>& Row) {
    try {
      Row.reset();
    } catch (...) {
      LogException(QStringLiteral("TOptionsItem.FreeControl"));
    }
  });
}

void TOptionsPage::SetUploadStatus(const QString& Text) {
  // Kept even while no line is shown; ShowUploadLine starts the next line with it.
  FUploadStatus = Text;
  if (FUploadLine) FUploadLine->setText(Text);
}

void TOptionsPage::ShowUploadLine(bool Show) {
  if (!Show) {
    // Deleting the label clears the QPointer, and deleting nullptr does nothing, so hiding twice
    // is harmless.
    delete FUploadLine.data();
    return;
  }
  if (FUploadLine || FControlParent == nullptr) return;
  auto* Line = new QLabel(FUploadStatus);
  Line->setObjectName(QStringLiteral("UploadStatus"));
  Line->setWordWrap(true);
  Line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Line->setContentsMargins(8, 6, 8, 6);
  FControlParent->AddRow(Line);
  FUploadLine = Line;
}

// ---------------------------------------------------------------- handlers

void TOptionsPage::MenuButtonClick(QToolButton* Button) {
  try {
    // A disabled menu means edits are pending, so the rows are not freed then.
    if (FCurrentItemList != nullptr && FMenuBase != nullptr && FMenuBase->isEnabled()) FreeControls(*FCurrentItemList);
    const int Tag = Button->property("Tag").toInt();
    if (Tag < 0 || Tag >= FSettings.SectionCount()) return;
    FCurrentItemList = FSettings.Section(Tag);
    // Must come before CreateControls, so that the line is added above the rows.
    ShowUploadLine(FCurrentItemList == FSettings.FTP());
    CreateControls(*FCurrentItemList);
    if (FControlParent != nullptr) FControlParent->ScrollToTopLeft();
  } catch (...) {
    LogException(QStringLiteral("TOptions.MenuButtonClick"));
  }
}

void TOptionsPage::PageChange(QObject*) {
  // Changes reported while the page is not active do not count as edits and leave the buttons
  // alone.
  if (!PageActive()) return;
  if (FApplyButton) FApplyButton->setEnabled(true);
  if (FCancelButton) FCancelButton->setEnabled(true);
  // Locks the menu, because changing the section frees the rows and would lose the edits.
  if (FMenuBase) FMenuBase->setEnabled(false);
}

void TOptionsPage::ApplyClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  ForEachRow(*FCurrentItemList, "TOptionsItemList.SetControlToValue",
             [](TOptionsItem&, std::unique_ptr<TOptionsItemRow>& Row) {
               // A place is empty if its row could not be built.
               if (Row) Row->SetControlToValue();
             });
  // The buttons are reset before the write, so a write that throws still leaves the page ready for
  // the next edit.
  if (FCancelButton) FCancelButton->setEnabled(false);
  if (FApplyButton) FApplyButton->setEnabled(false);
  if (FMenuBase) FMenuBase->setEnabled(true);
  // A failed write is not handled here: it reaches the application's
  // handler of unhandled failures, and the values stay applied in memory.
  FSettings.WriteSection(*FCurrentItemList);
}

void TOptionsPage::CancelClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  ForEachRow(*FCurrentItemList, "TOptionsItemList.SetValueToControl",
             [](TOptionsItem&, std::unique_ptr<TOptionsItemRow>& Row) {
               if (Row) Row->SetValueToControl();
             });
  // Set after the walk, so that a change a row reports while it is being refilled does not leave
  // the buttons on.
  if (FCancelButton) FCancelButton->setEnabled(false);
  if (FApplyButton) FApplyButton->setEnabled(false);
  if (FMenuBase) FMenuBase->setEnabled(true);
}

void TOptionsPage::DefaultClick() {
  if (!PageActive() || FCurrentItemList == nullptr) return;
  ForEachRow(*FCurrentItemList, "TOptionsItemList.SetDefaultValueToControl",
             [](TOptionsItem&, std::unique_ptr<TOptionsItemRow>& Row) {
               if (Row) Row->SetDefaultValueToControl();
             });
  if (FCancelButton) FCancelButton->setEnabled(true);
  if (FApplyButton) FApplyButton->setEnabled(true);
  // Unlike after an edit, the menu stays usable: choosing a section now drops the defaults shown,
  // since they are not stored before Apply.
  if (FMenuBase) FMenuBase->setEnabled(true);
}
