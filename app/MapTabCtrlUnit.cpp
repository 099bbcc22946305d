/*
 * Ties the map tab's camera list to the map controller and the play menu. A new list enters
 * through SetRtspMeResult and resets the row model, which leads to FollowRowsInView; scrolling and
 * resizing reach the same method, and it reports the visible range to the map. The map calls back
 * through hooks for marker clicks, thumbnails and the state of a list run. Until the first
 * TabShown(true) there is no map, so methods that use FMapCtrl test it first.
 */
#include "app/MapTabCtrlUnit.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "app/PlayMenuUnit.h"
#include "bridge/WebViewUnit.h"
#include "app/MapCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"

TMapTabCtrl::TMapTabCtrl(QObject* Parent, const TMapTab& Tab, TPlayMenu* PlayMenu)
    : QObject(Parent), FTab(Tab), FPlayMenu(PlayMenu), FRows(new TCameraRowModel(this)) {
  FTab.ListView3->setModel(FRows);
  connect(FTab.BtnLiveCamDownload, &QToolButton::clicked, this, [this] {
    if (FMapCtrl) FMapCtrl->LoadCamList(nullptr);
  });
  // The rows in view change with a scroll, a new list and the list's size.
  connect(FTab.ListView3->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowRowsInView(); });
  connect(FRows, &QAbstractItemModel::modelReset, this, [this] { FollowRowsInView(); });
  FTab.ListView3->viewport()->installEventFilter(this);
}

TMapTabCtrl::~TMapTabCtrl() {
  // A camera-list run ends before the records it reads go.
  if (FMapCtrl) FMapCtrl->StopCamList();
  if (FTab.ListView3 != nullptr) {
    FTab.ListView3->viewport()->removeEventFilter(this);
    FTab.ListView3->setModel(nullptr);
  }
  // The reset still reaches FollowRowsInView, which reports -1 for both ends without touching the
  // view, while the map exists to hear it.
  FRows->Show(nullptr);
  FMapCtrl.reset();
}

// A resize changes how many rows fit without having to move the scroll bar, so valueChanged alone
// would miss it. The event is passed on, not consumed.
bool TMapTabCtrl::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize || Event->type() == QEvent::Show) FollowRowsInView();
  return QObject::eventFilter(Watched, Event);
}

void TMapTabCtrl::FollowRowsInView() {
  try {
    if (!FMapCtrl) return;
    QListView* View = FTab.ListView3;
    int First = -1, Last = -1;
    if (const int Rows = FRows->rowCount(); Rows > 0) {
      // From the rows' height and the scroll position in pixels, which hold
      // also before the view has laid out a list just shown.
      const int Top = std::max(0, View->verticalScrollBar()->value());
      const int Height = std::max(1, View->viewport()->height());
      // Scrolled to 100 in a viewport 300 high, with rows of 74, First is 100 / 74 = 1 and Last is
      // 399 / 74 = 5. The cap at Rows - 1 keeps both valid when a shorter list arrives while the
      // scroll bar still holds its old value.
      First = std::min(Top / CameraRow::Height, Rows - 1);
      Last = std::min((Top + Height - 1) / CameraRow::Height, Rows - 1);
    }
    // Both fields start at -2, which no computed range equals, so the first report goes out even
    // for an empty list (-1, -1).
    if (First == FInViewFirst && Last == FInViewLast) return;
    FInViewFirst = First;
    FInViewLast = Last;
    FMapCtrl->SetRowsInView(First, Last);
  } catch (...) {
    LogException(QStringLiteral("TMapTabCtrl.FollowRowsInView"));
  }
}

void TMapTabCtrl::TabShown(bool Shown) {
  if (!Shown) {
    if (FMapCtrl) FMapCtrl->SetVisible(false);
    return;
  }
  if (FMapCtrl) {
    FMapCtrl->SetVisible(true);
    return;
  }
  TMapCtrl::TWindowHooks Hooks;
  Hooks.MarkerClick = [this](int N) { MarkerClick(N); };
  Hooks.SetThumbnailImage = [this](int N) { SetThumbnailImage(N); };
  Hooks.CamListRunning = [this](bool Running) { FTab.BtnLiveCamDownload->setEnabled(!Running); };
  FMapCtrl = std::make_unique<TMapCtrl>(std::move(Hooks));
  FMapCtrl->Init(FTab.Layout39, FTab.Edit2, FTab.Edit3, FTab.Edit4, FTab.ComboBox1, FTab.ClearEditButton2,
                 FTab.SpeedButton3);
  // Earlier calls returned at once for want of a map, so rows filled before the tab was opened are
  // reported here.
  FollowRowsInView();
}

void TMapTabCtrl::SaveAndFree() {
  if (!FMapCtrl) return;
  if (Options != nullptr && Options->General()->SaveMapInfo()) FMapCtrl->SaveMapInfo();
  FMapCtrl->FreeBrowser();
}

void TMapTabCtrl::SetRtspMeResult(const TLiveCamList& List) {
  try {
    FRows->Show(&List);
    // The markers and pictures of the list before are of no use now.
    if (FMapCtrl) FMapCtrl->CamListChanged();
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetRtspMeResult"));
  }
}

void TMapTabCtrl::SetThumbnailImage(int Index) {
  try {
    FRows->PictureChanged(Index);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetThumbnailImage"));
  }
}

// Walks the rows rather than the selection's indexes, so clicking row 5 and then row 2 still gives
// 2, 5. Rows without a stream address are skipped; if that leaves nothing chosen, the whole list
// is returned.
QStringList TMapTabCtrl::ChosenCameras() const {
  QStringList Chosen, All;
  const QItemSelectionModel* Selection = FTab.ListView3->selectionModel();
  for (int Row = 0; Row < FRows->rowCount(); ++Row) {
    const TLiveCamRec* Rec = FRows->Record(Row);
    if (Rec == nullptr || Rec->StreamUrl.isEmpty()) continue;
    All << Rec->StreamUrl;
    if (Selection != nullptr && Selection->isRowSelected(Row, QModelIndex())) Chosen << Rec->StreamUrl;
  }
  return Chosen.isEmpty() ? All : Chosen;
}

// A marker's number is its row number. ClearAndSelect replaces a multiple selection with this one
// row.
void TMapTabCtrl::MarkerClick(int MarkerNo) {
  if (MarkerNo < 0 || MarkerNo >= FRows->rowCount()) return;
  QListView* View = FTab.ListView3;
  const QModelIndex Row = FRows->index(MarkerNo, 0);
  View->selectionModel()->setCurrentIndex(Row, QItemSelectionModel::ClearAndSelect);
  View->scrollTo(Row);
}

void TMapTabCtrl::ListView3MouseDown(const QPoint& Pos) {
  try {
    QListView* View = FTab.ListView3;
    const QModelIndex Row = View->indexAt(Pos);
    if (!Row.isValid()) return;
    View->selectionModel()->setCurrentIndex(Row, QItemSelectionModel::ClearAndSelect);
    const TLiveCamRec* Rec = FRows->Record(Row.row());
    if (Rec == nullptr || !View->selectionModel()->isSelected(Row)) return;
    // The menu keeps its own copy of the address, so it doesn't depend on the record while it is
    // open.
    FPlayMenu->Open(Rec->StreamUrl, View->viewport()->mapToGlobal(Pos) + QPoint(1, 32));
  } catch (...) {
    LogException(QStringLiteral("TMainForm.ListView3MouseDown"));
  }
}
