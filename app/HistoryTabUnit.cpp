/*
 * Fills a list with one row per history record and builds it anew on each change. Rebuild takes
 * the records in the history's own order, collects the labels of the ID and date column on the way
 * and gives them one width at the end. The list and the history are held by QPointers, so either
 * may be deleted before the other.
 */
#include "app/HistoryTabUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "stores/HistoryUnit.h"
#include "stores/LogUnit.h"
#include "widgets/VideoRowUnit.h"

namespace {

constexpr int RowHeight = 50;
constexpr int TextColumnWidth = 110;  // the ID and date column, at least

QString DateTimeText(TDateTime Value) {
  const QDateTime When = DateTimeToQt(Value);
  const QLocale L = QLocale::system();
  const QString Date = L.toString(When.date(), QLocale::ShortFormat);
  // A time of exactly midnight shows as the date alone.
  if (When.time() == QTime(0, 0)) return Date;
  return Date + QLatin1Char(' ') + L.toString(When.time(), QLocale::LongFormat);
}

}  // namespace

THistoryView::THistoryView(QListWidget* List, THistory* History) : QObject(List), FList(List), FHistory(History) {
  if (History == nullptr) return;
  connect(History, &THistory::Changed, this, &THistoryView::Rebuild);
  connect(History, &QObject::destroyed, this, [this] {
    if (FList) FList->clear();
  });
  Rebuild();
}

void THistoryView::Rebuild() {
  if (!FList || !FHistory) return;
  static const TVideoRowLook Look{RowHeight, QMargins(0, 3, 16, 3), QStringLiteral("Image4"), QSize(78, 44),
                                  QStringLiteral("Accessory3")};
  // Painting is held back while the rows are replaced, so the list never shows half filled.
  FList->setUpdatesEnabled(false);
  FList->clear();
  // One column for the ID and the date, as wide as the widest date in the
  // user's format.
  std::vector<QLabel*> Column;
  // The common width only grows: if the widest date needs 134 pixels, all rows get 134, the
  // earlier ones too, which is why it is applied after the loop.
  int Width = TextColumnWidth;
  for (int Row = 0; Row < FHistory->Count(); ++Row) {
    const PVideoRec Rec = FHistory->Rec(Row);
    // Caught per row, so a record whose row cannot be made is logged and the others still appear.
    try {
      AddVideoRow(
          FList, Look, Rec->Thumbnail, QString(),
          [&](QWidget* Parent, QHBoxLayout* Layout) {
            auto* Texts = new QVBoxLayout;
            Texts->setSpacing(0);
            QLabel* Text1 = NewRowText(Parent, QStringLiteral("Text1"), HistoryRowLabel(*Rec), false);
            QLabel* Text5 = NewRowText(Parent, QStringLiteral("Text5"), DateTimeText(Rec->DateTime), false);
            Width = std::max(Width, Text5->sizeHint().width());
            Column.insert(Column.end(), {Text1, Text5});
            Texts->addWidget(Text1);
            Texts->addWidget(Text5);
            Layout->addLayout(Texts);
            // Direct and RTSP entries show their ID in place of a title.
            const bool SiteVideo = Rec->VideoType != TVideoType::bsDirect && Rec->VideoType != TVideoType::bsRtsp;
            Layout->addWidget(NewRowText(Parent, QStringLiteral("Text2"), SiteVideo ? Rec->Title : Rec->ID, true), 1);
          },
          [this, Rec] { emit AccessoryClicked(Rec); });
    } catch (...) {
      LogException(QStringLiteral("THistory.AddItem"));
    }
  }
  for (QLabel* Label : Column) Label->setFixedWidth(Width);
  FList->setUpdatesEnabled(true);
}
