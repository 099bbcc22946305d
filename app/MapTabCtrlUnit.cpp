/*
 * Ties the camera list, the map and the play menu together. Rows, markers and records meet by
 * number alone, so each number is checked against the list or LiveCamList before use. The map
 * reports back through hooks that TabShown hands over when it makes the controller; until then
 * FMapCtrl is null and the code that uses it has to test for that.
 */
#include "app/MapTabCtrlUnit.h"

#include <QListWidget>
#include <QToolButton>

#include "app/PlayMenuUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/MapCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"

TMapTabCtrl::TMapTabCtrl(QObject* Parent, const TMapTab& Tab, TPlayMenu* PlayMenu)
    : QObject(Parent), FTab(Tab), FPlayMenu(PlayMenu) {
  connect(FTab.BtnLiveCamDownload, &QToolButton::clicked, this, [this] {
    if (FMapCtrl) FMapCtrl->LoadCamList(nullptr);
  });
}

TMapTabCtrl::~TMapTabCtrl() {
  // A camera-list run ends before the records it reads go.
  if (FMapCtrl) FMapCtrl->StopCamList();
  if (FTab.ListView3 != nullptr) FTab.ListView3->clear();
  // The hooks capture this object and use FTab, so the map controller goes while both still exist.
  FMapCtrl.reset();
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
}

void TMapTabCtrl::SaveAndFree() {
  if (!FMapCtrl) return;
  // Null Options counts as "do not save". Saving comes before the browser is freed; the controller
  // object itself stays, so the destructor can still call StopCamList on it.
  if (Options != nullptr && Options->General()->SaveMapInfo()) FMapCtrl->SaveMapInfo();
  FMapCtrl->FreeBrowser();
}

void TMapTabCtrl::SetRtspMeResult(const TLiveCamList& List) {
  try {
    QListWidget* View = FTab.ListView3;
    View->setUpdatesEnabled(false);
    View->clear();
    for (const auto& Rec : List)
      if (Rec) AddCameraRow(View, *Rec);
    View->setUpdatesEnabled(true);
  } catch (...) {
    // Without this, an exception during the fill would leave the list with its repainting switched
    // off.
    FTab.ListView3->setUpdatesEnabled(true);
    LogException(QStringLiteral("TMainForm.SetRtspMeResult"));
  }
}

void TMapTabCtrl::SetThumbnailImage(int Index) {
  try {
    if (Index < 0 || size_t(Index) >= LiveCamList.size() || !LiveCamList[size_t(Index)]) return;
    SetCameraRowPicture(FTab.ListView3, Index, LiveCamList[size_t(Index)]->Thumbnail);
  } catch (...) {
    LogException(QStringLiteral("TMainForm.SetThumbnailImage"));
  }
}

void TMapTabCtrl::MarkerClick(int MarkerNo) {
  QListWidget* View = FTab.ListView3;
  // item() returns null for a row out of range, and the lines below dereference it.
  if (MarkerNo < 0 || MarkerNo >= View->count()) return;
  View->setCurrentRow(MarkerNo);
  View->item(MarkerNo)->setSelected(true);
  View->scrollToItem(View->item(MarkerNo));
}

void TMapTabCtrl::ListView3MouseDown(const QPoint& Pos) {
  try {
    QListWidget* View = FTab.ListView3;
    QListWidgetItem* Item = View->itemAt(Pos);
    if (Item == nullptr) return;
    View->setCurrentItem(Item);
    Item->setSelected(true);
    const int Row = View->row(Item);
    if (!Item->isSelected() || Row < 0 || size_t(Row) >= LiveCamList.size() || !LiveCamList[size_t(Row)]) return;
    // The offset puts the menu beside the click: screen point (200, 300) asks for (201, 332).
    FPlayMenu->Open(LiveCamList[size_t(Row)]->StreamUrl, View->viewport()->mapToGlobal(Pos) + QPoint(1, 32));
  } catch (...) {
    LogException(QStringLiteral("TMainForm.ListView3MouseDown"));
  }
}
