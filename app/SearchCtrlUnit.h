#pragma once
// The "Search" tab's controller: it runs one search at a time on a worker
// (TVideoSearch), shows the busy indicator meanwhile with a 30-second time-out
// on the program's clock (looked at every tick of the control window), takes
// the results over into its records (one per row of ListView2) and opens the
// play menu for a row. It owns the worker, the records and the indicator's
// controller; closing cancels a running search and waits for it, so nothing
// touches the window afterwards. Main thread only.
//
// Every search that fails says so, once: a time-out (the 30 s or the
// worker's own, whichever comes first) shows "Search connection time out.",
// another failure a box naming it; a search that found nothing says so in
// the list. Only the running search's worker is heard.

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/SearchTabUnit.h"
#include "core/ClockUnit.h"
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
  // the time-out box); Tab its Search tab; Clock the program's clock, which
  // outlives the controller.
  TSearchCtrl(QWidget* Window, const TSearchTab& Tab, TAniIndicator* Indicator, TPlayMenu* PlayMenu,
              const TProgramClock& Clock);
  // Stops a running search, then empties the list and frees the records.
  ~TSearchCtrl() override;

  // Makes the busy indicator's controller (start-up).
  void StartIndicator();
  TAniIndicatorCtrl* IndicatorCtrl() const { return FIndicatorCtrl.get(); }

  // The search button and Enter in the keyword box (SpeedButton4Click).
  void Start();
  // The control window's tick: a search running for TimeOutSeconds of
  // program time says so (it goes on, and its late results still arrive).
  void CheckTimeOut();
  static constexpr int TimeOutSeconds = 30;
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
  // The indicator off and the time-out forgotten: the search has ended,
  // its results are in, or it has timed out.
  void StopWaiting();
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
  const TProgramClock& FClock;
  std::unique_ptr<TAniIndicatorCtrl> FIndicatorCtrl;
  qint64 FTimeOutMs = -1;  // when the running search times out; -1: no time-out waits
  QPointer<TVideoSearch> FVideoSearch;
  TVideoRecList FSearchRecs;  // in row order
  bool FFailureSaid = false;  // the running (or last) search has shown its box
};
