/*
 * Lays out the search page once and appends one row per result to its list afterwards.
 * BuildSearchTab connects no signals: it hands back plain pointers to widgets owned by the page,
 * and the caller wires them up. AddSearchRow passes the look, picture and play handler to
 * AddVideoRow and supplies only the two text labels, the second filled by SearchDetailText.
 */
#include "app/SearchTabUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/VideoRowUnit.h"
#include "widgets/WidgetLookUnit.h"
#include "resources/ImageListUnit.h"

namespace {

// The picture's 45 pixels plus the row's top and bottom margins of 3 each make 51, which fits into
// the 52.
constexpr int RowHeight = 52;
constexpr QSize PictureSize(80, 45);

QLabel* MakeText(QWidget* Parent, const QString& Name, const QString& Text) {
  QLabel* Label = NewRowText(Parent, Name, Text, false);
  // The layout disregards the text's own width, so a long title takes the room that is left
  // instead of widening the row.
  Label->setMinimumWidth(0);
  Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A tooltip that looks like markup is rendered as such; the texts come
  // from a server, so they are handed over as escaped rich text.
  if (!Text.isEmpty()) Label->setToolTip(Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal));
  return Label;
}

}  // namespace

TSearchTab BuildSearchTab(QWidget* Parent) {
  TSearchTab Tab;
  Tab.Page = new QWidget(Parent);
  Tab.Page->setObjectName(QStringLiteral("TabItem3"));
  auto* Column = new QVBoxLayout(Tab.Page);
  Column->setContentsMargins(0, 4, 0, 0);
  Column->setSpacing(4);

  auto* Bar = new QHBoxLayout;
  Bar->setContentsMargins(6, 0, 6, 0);
  Tab.Edit1 = new QLineEdit(Tab.Page);
  Tab.Edit1->setObjectName(QStringLiteral("Edit1"));
  Tab.Edit1->setPlaceholderText(QStringLiteral("Keywords"));
  Bar->addWidget(Tab.Edit1, 1);
  Tab.ClearEditButton1 = new QToolButton(Tab.Page);
  Tab.ClearEditButton1->setObjectName(QStringLiteral("ClearEditButton1"));
  Tab.ClearEditButton1->setText(QStringLiteral("✕"));
  Tab.ClearEditButton1->setToolTip(QStringLiteral("Clear"));
  Tab.ClearEditButton1->setAutoRaise(true);
  Bar->addWidget(Tab.ClearEditButton1);
  Tab.SpeedButton4 = new QToolButton(Tab.Page);
  Tab.SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
  Tab.SpeedButton4->setIcon(WindowImage(ImageIndex::Search));
  Tab.SpeedButton4->setIconSize(QSize(24, 24));
  Tab.SpeedButton4->setToolTip(QStringLiteral("Search"));
  Tab.SpeedButton4->setAutoRaise(true);
  Bar->addWidget(Tab.SpeedButton4);
  Tab.BtnLive = new QToolButton(Tab.Page);
  Tab.BtnLive->setObjectName(QStringLiteral("BtnLive"));
  Tab.BtnLive->setText(QStringLiteral("LIVE"));
  Tab.BtnLive->setToolTip(QStringLiteral("Live broadcasts only"));
  Tab.BtnLive->setCheckable(true);
  // setChecked has no effect on a button that is not checkable, so setCheckable has to come first.
  Tab.BtnLive->setChecked(true);
  Bar->addWidget(Tab.BtnLive);
  Column->addLayout(Bar);

  Tab.ListView2 = new QListWidget(Tab.Page);
  Tab.ListView2->setObjectName(QStringLiteral("ListView2"));
  Tab.ListView2->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The right button then arrives as an ordinary mouse press, which the play menu depends on.
  Tab.ListView2->setContextMenuPolicy(Qt::PreventContextMenu);
  Column->addWidget(Tab.ListView2, 1);

  return Tab;
}

// "2 days ago", "12: 34" and "5 views" give "2 days ago  [12:34]  5 views". The blanks go before
// the test for empty, so a length of blanks alone also counts as live; with the other two texts
// empty, only "[LIVE]" remains.
QString SearchDetailText(const TVideoRec& Rec) {
  QString Length = Rec.Length;
  Length.remove(QLatin1Char(' '));
  const QString Middle =
      Length.isEmpty() ? QStringLiteral("  [LIVE]  ") : QStringLiteral("  [") + Length + QStringLiteral("]  ");
  return (Rec.PublishedTime + Middle + Rec.ViewCount).trimmed();
}

void AddSearchRow(QListWidget* List, PVideoRec Rec, const std::function<void()>& OnAccessory) {
  if (List == nullptr || Rec == nullptr) return;
  static const TVideoRowLook Look{RowHeight, QMargins(4, 3, 16, 3), QStringLiteral("Image1"), PictureSize,
                                  QStringLiteral("Accessory")};
  // The callback holds Rec as a bare pointer, so the record must stay alive until the labels are
  // made.
  AddVideoRow(
      List, Look, Rec->Thumbnail, Rec->ID,
      [Rec](QWidget* Row, QHBoxLayout* Layout) {
        auto* Texts = new QVBoxLayout;
        Texts->setSpacing(2);
        Texts->addWidget(MakeText(Row, QStringLiteral("Text"), Rec->Title));
        QLabel* Detail = MakeText(Row, QStringLiteral("Detail"), SearchDetailText(*Rec));
        SetTextColor(Detail, QColor(0x60, 0x60, 0x60));
        Texts->addWidget(Detail);
        Layout->addLayout(Texts, 1);
      },
      OnAccessory);
}
