#include "app/SearchCtrlUnit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QToolButton>

#include "app/AniIndicatorUnit.h"
#include "app/PlayMenuUnit.h"
#include "sources/VideoSearchUnit.h"
#include "stores/LogUnit.h"

TSearchCtrl::TSearchCtrl(QWidget* Window, const TSearchTab& Tab, TAniIndicator* Indicator, TPlayMenu* PlayMenu,
                         const TProgramClock& Clock)
    : QObject(Window), FWindow(Window), FTab(Tab), FIndicator(Indicator), FPlayMenu(PlayMenu), FClock(Clock) {}

// The worker goes first, because its callback uses this object. The indicator goes last, because
// Stop still switches it off.
TSearchCtrl::~TSearchCtrl() {
  Stop();
  FreeResults();
  FIndicatorCtrl.reset();
}

// Until this has run, FIndicatorCtrl is null and a search works without indicator or time-out.
void TSearchCtrl::StartIndicator() { FIndicatorCtrl = std::make_unique<TAniIndicatorCtrl>(FWindow, FIndicator); }

void TSearchCtrl::Start() {
  const QString Keyword = FTab.Edit1->text().trimmed();
  FTab.Edit1->setText(Keyword);
  if (Keyword.isEmpty() || FVideoSearch) return;
  FFailureSaid = false;
  // The time-out is the controller's own, on the program's clock; the
  // indicator only shows that the search runs.
  FTimeOutMs = FClock.NowMs() + qint64(TimeOutSeconds) * 1000;
  if (FIndicatorCtrl) {
    FIndicatorCtrl->SetCallBack(nullptr);
    FIndicatorCtrl->SetInterval(TimeOutSeconds);
    FIndicatorCtrl->SetTIndPosition(TAniIndicatorCtrl::TIndPosition::ipSearch);
    FIndicatorCtrl->SetEnabled(true);
  }
  auto* Search = new TVideoSearch(Keyword, FTab.BtnLive->isChecked(), this,
                                  [this](TVideoRecList& List) { SetSearchResult(List); });
  // A child of the window, so that a finished worker whose deletion is
  // still pending when the program ends goes with it.
  Search->setParent(FWindow);
  FVideoSearch = Search;
  connect(Search, &QThread::finished, this, &TSearchCtrl::VideoSearchTerminate);
  Search->start();
}

void TSearchCtrl::ClearKeyword() { FTab.Edit1->clear(); }

void TSearchCtrl::CheckTimeOut() {
  if (FTimeOutMs < 0 || FClock.NowMs() < FTimeOutMs) return;
  StopWaiting();
  SearchTimedOut();
}

void TSearchCtrl::StopWaiting() {
  FTimeOutMs = -1;
  if (FIndicatorCtrl) FIndicatorCtrl->SetEnabled(false);
}

void TSearchCtrl::VideoSearchTerminate() {
  try {
    // A worker that is no longer the running search (cancelled, replaced)
    // says nothing.
    auto* Search = qobject_cast<TVideoSearch*>(sender());
    if (Search == nullptr || Search != FVideoSearch.data()) return;
    const TSearchOutcome Outcome = Search->Outcome();
    FVideoSearch = nullptr;
    // The time-out stops with the indicator: the worker's ending is said
    // instead, once.
    StopWaiting();
    SayOutcome(Outcome);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.VideoSearchTerminate"));
  }
}

// A search with results says nothing, since its rows already show. Only a successful search with a
// count of 0 replaces the list with the no-results row.
void TSearchCtrl::SayOutcome(const TSearchOutcome& Outcome) {
  if (AppClosing) return;
  switch (Outcome.Status) {
    case TSearchStatus::ssOk:
      if (Outcome.Count == 0) ShowNoResults();
      return;
    case TSearchStatus::ssTimedOut:
      SayFailure(QStringLiteral("Search connection time out."), QStringLiteral("SearchTimeOutBox"));
      return;
    case TSearchStatus::ssHttpStatus:
      SayFailure(QStringLiteral("Search failed: the video site answered %1.").arg(Outcome.HttpStatus),
                 QStringLiteral("SearchFailedBox"));
      return;
    case TSearchStatus::ssNoConnection:
      SayFailure(QStringLiteral("Search failed: the video site could not be reached."),
                 QStringLiteral("SearchFailedBox"));
      return;
    case TSearchStatus::ssUnreadable:
      SayFailure(QStringLiteral("Search failed: the results page could not be read."),
                 QStringLiteral("SearchFailedBox"));
      return;
    case TSearchStatus::ssCancelled:
      return;
  }
}

// Only tells the user; the worker is not cancelled. Start stays blocked until it ends, and results
// that still arrive are shown.
void TSearchCtrl::SearchTimedOut() {
  try {
    SayFailure(QStringLiteral("Search connection time out."), QStringLiteral("SearchTimeOutBox"));
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SearchTimedOut"));
  }
}

void TSearchCtrl::SayFailure(const QString& Text, const QString& Name) {
  // One box per search: the indicator's time-out and the worker's ending
  // may both come.
  if (FFailureSaid) return;
  FFailureSaid = true;
  auto* Box = new QMessageBox(QMessageBox::Information, FWindow->windowTitle(), Text, QMessageBox::Ok, FWindow);
  Box->setObjectName(Name);
  Box->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once instead of waiting for the answer; the box deletes itself when closed.
  Box->open();
}

QString TSearchCtrl::NoResultsText() { return QStringLiteral("No videos found."); }

void TSearchCtrl::ShowNoResults() {
  QListWidget* View = FTab.ListView2;
  if (View == nullptr) return;
  FreeResults();
  // A row without a record: no picture, no play button, nothing to select.
  auto* Item = new QListWidgetItem(NoResultsText(), View);
  Item->setFlags(Qt::NoItemFlags);
  Item->setTextAlignment(Qt::AlignCenter);
}

void TSearchCtrl::Stop() {
  TVideoSearch* Search = FVideoSearch.data();
  if (Search == nullptr) return;
  FVideoSearch = nullptr;
  disconnect(Search, nullptr, this, nullptr);
  // A cancelled search has nothing more to say, its time-out included.
  StopWaiting();
  Search->Cancel();
  Search->wait();
  delete Search;
}

void TSearchCtrl::FreeResults() {
  // Rows go before records, because each row's play button holds a bare pointer to its record.
  if (FTab.ListView2 != nullptr) FTab.ListView2->clear();
  FSearchRecs.clear();
}

void TSearchCtrl::SetSearchResult(TVideoRecList& List) {
  StopWaiting();
  if (List.empty()) return;
  QListWidget* View = FTab.ListView2;
  View->setUpdatesEnabled(false);
  try {
    FreeResults();
    for (auto& Rec : List) {
      if (!Rec) continue;
      const PVideoRec Row = Rec.get();
      FSearchRecs.push_back(std::move(Rec));
      AddSearchRow(View, Row,
                   [this, Row] { FPlayMenu->OpenForRow(&Row->ID, QStringLiteral("TMainForm.ListView2ItemClickEx")); });
    }
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetSearchResult"));
  }
  List.clear();
  View->setUpdatesEnabled(true);
}

// Only the height of Pos counts, in viewport coordinates. With rows 50 pixels high, y = 50 is both
// the end of row 0 and the top of row 1, and row 0 is taken because the loop meets it first.
void TSearchCtrl::ListView2MouseDown(const QPoint& Pos) {
  try {
    QListWidget* View = FTab.ListView2;
    for (int Row = 0; Row < View->count(); ++Row) {
      QListWidgetItem* Item = View->item(Row);
      const QRect Extent = View->visualItemRect(Item);
      // Top to bottom inclusive: a boundary row belongs to the upper item.
      if (Pos.y() < Extent.top() || Pos.y() > Extent.top() + Extent.height()) continue;
      // The no-results row is no result.
      if (Row >= int(FSearchRecs.size()) || !FSearchRecs[size_t(Row)]) return;
      View->setCurrentItem(Item);
      Item->setSelected(true);
      // The menu opens 1 pixel right of and 32 below the pressed point.
      FPlayMenu->Open(FSearchRecs[size_t(Row)]->ID, View->viewport()->mapToGlobal(Pos) + QPoint(1, 32));
      return;
    }
  } catch (...) {
    LogException(QStringLiteral("TMainForm.ListView2MouseDown"));
  }
}
