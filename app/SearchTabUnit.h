#pragma once
// The "Search" tab of the control window: the keyword box with its clear
// button, the search button, the "LIVE" toggle and the result list, whose
// rows show a result's picture, title and detail line with a play button.

#include <QString>
#include <functional>

#include "core/VideoTypesUnit.h"

class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;

struct TSearchTab {
  QWidget* Page = nullptr;
  QLineEdit* Edit1 = nullptr;               // the keywords
  QToolButton* ClearEditButton1 = nullptr;  // empties Edit1
  QToolButton* SpeedButton4 = nullptr;      // starts the search
  QToolButton* BtnLive = nullptr;           // "LIVE", pressed at start
  QListWidget* ListView2 = nullptr;         // the results
};

TSearchTab BuildSearchTab(QWidget* Parent);

// A result's detail line: published time, "[length]" or "[LIVE]", view
// count, with the blanks of the length removed and the ends trimmed.
QString SearchDetailText(const TVideoRec& Rec);

// Appends Rec's row to List (the item's user data is the ID). Its title and
// detail line, with their tooltips, show the texts as plain text, whatever
// markup they hold. OnAccessory runs when its play button is clicked.
void AddSearchRow(QListWidget* List, PVideoRec Rec, const std::function<void()>& OnAccessory);
