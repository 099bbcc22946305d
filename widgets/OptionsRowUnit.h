#pragma once
// The editor row of one setting on the settings page: caption, editor (by
// the setting's type), hint line and separator; or a grey heading bar.
// The row only shows and edits; the value lives in its TOptionsItem.

#include <QAction>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "settings/OptionsBaseUnit.h"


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

  TItemType FType;
  int FDigits;
  TNotifyEvent FOnEdit;
};
