#pragma once
// The editor row of one setting on the settings page: caption, editor (by
// the setting's type), hint line and separator; or a grey heading bar.
// The row only shows and edits; the value lives in its TOptionsItem.

#include <QColor>
#include <QVariant>
#include <functional>

#include "settings/OptionsBaseUnit.h"

class QAction;
class QFrame;
class QLabel;
class QWidget;

class TOptionsItemRow {
 public:
  // Builds the row (a heading bar for itHeader) at the bottom of Parent.
  TOptionsItemRow(const TOptionsItem& Item, TVertScrollBox* Parent);
  // Frees the controls, the editor's parts first and the row last.
  ~TOptionsItemRow();
  TOptionsItemRow(const TOptionsItemRow&) = delete;
  TOptionsItemRow& operator=(const TOptionsItemRow&) = delete;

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

  QWidget* FPanel = nullptr;
  QFrame* FRectangle = nullptr;
  QFrame* FSeparator = nullptr;
  QWidget* FUpperPanel = nullptr;
  QLabel* FCaption = nullptr;
  QWidget* FControl = nullptr;
  QAction* FSubControl = nullptr;  // reveal button of a password edit
  QAction* FEditButton = nullptr;  // browse button of a folder or file edit
  QLabel* FHintLabel = nullptr;

 private:
  void BuildHeader(const TOptionsItem& Item, TVertScrollBox* Parent);
  void BuildEditorRow(const TOptionsItem& Item, TVertScrollBox* Parent);
  QWidget* BuildEditor(const TOptionsItem& Item);
  void Browse();

  TItemType FType;
  int FDigits;
  TNotifyEvent FOnEdit;
};
