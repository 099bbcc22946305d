#pragma once
// The editor row of one setting on the settings page: caption, editor (by
// the setting's type), hint line and separator; or a grey heading bar.
// The row shows and edits; the value lives in its TOptionsItem, which the
// row reads and, on SetControlToValue, writes. The page
// (widgets/OptionsPageUnit) makes and frees the rows.

#include <QAction>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "settings/OptionsBaseUnit.h"

class TVertScrollBox;

// Called with the control that changed.
using TNotifyEvent = std::function<void(QObject* Sender)>;

class TOptionsItemRow {
 public:
  // Builds the row of Item (a heading bar for itHeader) at the bottom of
  // Parent. Item must outlive the row.
  TOptionsItemRow(TOptionsItem& Item, TVertScrollBox* Parent);
  // Frees the controls, the editor's parts first and the row last.
  ~TOptionsItemRow();
  TOptionsItemRow(const TOptionsItemRow&) = delete;
  TOptionsItemRow& operator=(const TOptionsItemRow&) = delete;

  // Shows the item's value, colours the caption (blue when the value is not
  // the default), then reports user edits to OnChange (a check box's text
  // follows first).
  void Open(const TNotifyEvent& OnChange);
  void SetValueToControl();         // show the value
  void SetDefaultValueToControl();  // show the default; the value stays
  void SetControlToValue();         // take the edit into the item's value

  TOptionsItem& Item() const { return FItem; }

  // Puts Value into the editor.
  void Show(const QVariant& Value);
  // The editor's value, typed as the setting stores it.
  QVariant Take() const;
  // Reports user edits from now on.
  void Connect(const TNotifyEvent& OnEdit);

  void SetCaptionColor(QRgb Color);
  // The style's own text colour.
  void SetCaptionStyleColor();
  // A check box reads "Yes" when checked and "No" when not.
  void UpdateCheckText();

  // The parts nest (the editor inside the upper band inside the row), so
  // each is held by a guarded pointer that clears when its parent goes.
  QPointer<QWidget> FPanel;
  QPointer<QFrame> FRectangle;
  QPointer<QFrame> FSeparator;
  QPointer<QWidget> FUpperPanel;
  QPointer<QLabel> FCaption;
  QPointer<QWidget> FControl;
  QPointer<QAction> FSubControl;  // reveal button of a password edit
  QPointer<QAction> FEditButton;  // browse button of a folder or file edit
  QPointer<QLabel> FHintLabel;

 private:
  // The row (FPanel) and its background (FRectangle).
  void BuildPanel(const QString& Name, QRgb Fill);
  void BuildHeader(const TOptionsItem& Item, TVertScrollBox* Parent);
  void BuildEditorRow(const TOptionsItem& Item, TVertScrollBox* Parent);
  QWidget* BuildEditor(const TOptionsItem& Item);
  void Browse();
  // Blue when the shown value differs from the default.
  void UpdateCaptionColor(bool TextOnlyToBlue);
  void OnChange(QObject* Sender);

  TOptionsItem& FItem;
  TNotifyEvent FOnChange;
  TItemType FType;
  int FDigits;
  TNotifyEvent FOnEdit;
};
