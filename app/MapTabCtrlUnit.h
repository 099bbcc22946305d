#pragma once
// The "Map" tab's controller: the camera list's rows (ListView3 over a model
// of LiveCamList, one row per record), the play menu for a row, and the map
// controller (TMapCtrl), which it makes the first time the tab opens and owns
// from then on. It tells the map which rows are in view, so that only their
// thumbnails (and a few around them) are fetched; a list made anew starts the
// map's markers afresh. Going, it ends a camera-list run, empties the rows
// and frees the map before the camera list's records may go. Main thread
// only.

#include <QObject>
#include <memory>

#include "app/MapTabUnit.h"
#include "sources/LiveCamUnit.h"

class QPoint;
class TMapCtrl;
class TPlayMenu;

class TMapTabCtrl : public QObject {
 public:
  TMapTabCtrl(QObject* Parent, const TMapTab& Tab, TPlayMenu* PlayMenu);
  ~TMapTabCtrl() override;

  // The tab was shown (the map is made on the first showing) or hidden.
  void TabShown(bool Shown);
  // The map controller; exists once the tab has been opened.
  TMapCtrl* MapCtrl() const { return FMapCtrl.get(); }
  // The rows of the camera list.
  TCameraRowModel* Rows() const { return FRows; }

  // Fills the camera list from List (rows refer to its records).
  void SetRtspMeResult(const TLiveCamList& List);
  // Shows camera Index's thumbnail in its row (main thread, worker waiting).
  void SetThumbnailImage(int Index);
  // Makes camera MarkerNo the current and selected row; plays nothing.
  void MarkerClick(int MarkerNo);
  // A right-click on the list at Pos (viewport coordinates): the row under
  // it is selected and the play menu opens with the camera's stream URL.
  void ListView3MouseDown(const QPoint& Pos);
  // The stream addresses of the chosen rows, in the list's order (a tour
  // goes through them); the whole list's when none is chosen.
  QStringList ChosenCameras() const;
  // Closing: the map centre is kept (when SaveMapInfo is on) and the map's
  // web view goes.
  void SaveAndFree();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Tells the map which rows are in view, when that has changed.
  void FollowRowsInView();

  TMapTab FTab;
  TPlayMenu* FPlayMenu;
  TCameraRowModel* FRows;
  std::unique_ptr<TMapCtrl> FMapCtrl;
  int FInViewFirst = -2, FInViewLast = -2;  // as the map was last told
};
