#pragma once
// The "History" tab's list: one row per record of the watch history, newest
// first, rebuilt whenever the history changes. A row shows the record's
// thumbnail, a column with its label and start time (as wide as the widest
// time in the user's format) and its title; its play button reports the
// record. Main thread only.

#include <QObject>
#include <QPointer>

#include "core/VideoTypesUnit.h"

class QListWidget;
class THistory;

class THistoryView : public QObject {
  Q_OBJECT
 public:
  // Shows History in List now and after each change; the list is emptied
  // when the history goes. The view is a child of List.
  THistoryView(QListWidget* List, THistory* History);

 signals:
  // A row's play button was clicked (the play menu opens for it).
  void AccessoryClicked(PVideoRec Rec);

 private:
  void Rebuild();

  QPointer<QListWidget> FList;
  QPointer<THistory> FHistory;
};
