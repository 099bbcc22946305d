#pragma once
// The "Search" tab's controller: it runs one search at a time on a worker
// (TVideoSearch), shows the busy indicator with its 30-second time-out, takes
// the results over into its records (one per row of ListView2) and opens the
// play menu for a row. It owns the worker, the records and the indicator's
// controller; closing cancels a running search and waits for it, so nothing
// touches the window afterwards. Main thread only.
//
// Every search that fails says so, once: a time-out (the indicator's or the
// worker's own, whichever comes first) shows "Search connection time out.",
// another failure a box naming it; a search that found nothing says so in
// the list. Only the running search's worker is heard.

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/SearchTabUnit.h"
#include "core/VideoTypesUnit.h"
#include "sources/VideoSearchUnit.h"

class QPoint;
class QWidget;
class TAniIndicator;
class TAniIndicatorCtrl;
class TPlayMenu;
class TVideoSearch;

class TSearchCtrl : public QObject {
 public:
  // Window is the control window (the owner of the worker, the parent of
  // the time-out box); Tab its Search tab.
  TSearchCtrl(QWidget* Window, const TSearchTab& Tab, TAniIndicator* Indicator, TPlayMenu* PlayMenu);
  // Stops a running search, then empties the list and frees the records.
  ~TSearchCtrl() override;

  // Makes the busy indicator's controller (start-up).
  void StartIndicator();
  TAniIndicatorCtrl* IndicatorCtrl() const { return FIndicatorCtrl.get(); }

  // The search button and Enter in the keyword box (SpeedButton4Click).
  void Start();
  // Empties the keyword box (ClearEditButton1Click).
  void ClearKeyword();
  // A search is running.
  bool Searching() const { return !FVideoSearch.isNull(); }
  // Replaces the list with List's records and takes them over (on the main
  // thread, while the worker waits). Nothing for an empty list.
  void SetSearchResult(TVideoRecList& List);
  // The list's text for a search that found no videos (a row that is no
  // result: it opens nothing).
  static QString NoResultsText();
  // A press on the list at Pos (viewport coordinates): the row under it is
  // selected and, for the right button, the play menu opens for it.
  void ListView2MouseDown(const QPoint& Pos);
  // A cancelled, waited-for search; its results are never handed over and
  // its ending (a failure, a time-out) is never said.
  void Stop();

 private:
  void VideoSearchTerminate();
  void SearchTimedOut();
  // Tells the user how the search ended, unless it was cancelled.
  void SayOutcome(const TSearchOutcome& Outcome);
  // Shows Text in a box named Name, unless this search has shown one.
  void SayFailure(const QString& Text, const QString& Name);
  void ShowNoResults();
  void FreeResults();

  QWidget* FWindow;
  TSearchTab FTab;
  TAniIndicator* FIndicator;
  TPlayMenu* FPlayMenu;
  std::unique_ptr<TAniIndicatorCtrl> FIndicatorCtrl;
  QPointer<TVideoSearch> FVideoSearch;
  TVideoRecList FSearchRecs;  // in row order
  bool FFailureSaid = false;  // the running (or last) search has shown its box
};
