#pragma once
// The settings page of the control window: a menu bar with one button per
// shown section (General, Connection, and FTP in debug mode), the section's
// editor rows (widgets/OptionsRowUnit) built from its items, and the Apply,
// Cancel and Default buttons. The settings themselves (settings/OptionsUnit)
// hold no widgets; the page reads and writes their items' values.
//
// Rules: a menu button shows its section's rows (those of the section shown
// before are freed). A user edit turns Apply and Cancel on and the menu bar
// off. Apply takes the editors' values, writes the section into the INI
// image and the image to the file; Cancel shows the values again; Default
// shows the defaults (the values stay until Apply). Apply, Cancel and
// Default act only while the page is on screen. The FTP section starts with a
// line that says how the last upload went ("No upload yet" before the first).

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QToolButton;
class THorzScrollBox;
class TOptions;
class TOptionsItem;
class TOptionsItemList;
class TOptionsItemRow;
class TVertScrollBox;

class TOptionsPage : public QObject {
  Q_OBJECT
 public:
  // Builds the menu bar in MenuBase and wires the three buttons; the rows go
  // into ControlParent. Any widget may be nullptr. Settings must outlive the
  // page.
  TOptionsPage(TOptions& Settings, TVertScrollBox* ControlParent, THorzScrollBox* MenuBase,
               QAbstractButton* ApplyButton, QAbstractButton* CancelButton, QAbstractButton* DefaultButton);
  // Frees the menu buttons, then the rows.
  ~TOptionsPage() override;

  // Shows the first page, as a click on its menu button would.
  void FirstButtonClick();

  // The FTP section's upload line from now on ("Last upload hh:nn:ss OK").
  void SetUploadStatus(const QString& Text);
  const QString& UploadStatus() const { return FUploadStatus; }

  const QList<QToolButton*>& MenuButtons() const { return FButtonList; }
  // The section whose rows are shown, or nullptr.
  TOptionsItemList* CurrentItemList() const { return FCurrentItemList; }

 private:
  using TRows = std::vector<std::unique_ptr<TOptionsItemRow>>;

  void AddMenuButton(int Tag, const QString& MenuCaption);
  void MenuButtonClick(QToolButton* Button);
  void PageChange(QObject* Sender);
  void ApplyClick();
  void CancelClick();
  void DefaultClick();
  // Whether the control window's active tab is the Settings tab.
  bool PageActive() const;

  // The rows of a section, one place per item (empty while not shown).
  TRows& RowsOf(TOptionsItemList& Section);
  // Runs Step on every item of Section and its row place, in order; a
  // failure is logged under Context and stops the walk.
  void ForEachRow(TOptionsItemList& Section, const char* Context,
                  const std::function<void(TOptionsItem&, std::unique_ptr<TOptionsItemRow>&)>& Step);
  void CreateControls(TOptionsItemList& Section);
  void FreeControls(TOptionsItemList& Section);
  void CreateControl(TOptionsItem& Item, std::unique_ptr<TOptionsItemRow>& Row);
  // The upload line at the top of the FTP section, while it is shown.
  void ShowUploadLine(bool Show);

  TOptions& FSettings;
  TVertScrollBox* FControlParent = nullptr;
  THorzScrollBox* FMenuBase = nullptr;
  QAbstractButton* FApplyButton = nullptr;
  QAbstractButton* FCancelButton = nullptr;
  QAbstractButton* FDefaultButton = nullptr;
  QList<QToolButton*> FButtonList;
  QToolButton* FFirstButton = nullptr;
  TOptionsItemList* FCurrentItemList = nullptr;
  std::map<const TOptionsItemList*, TRows> FRows;
  QString FUploadStatus;
  QPointer<QLabel> FUploadLine;
};
