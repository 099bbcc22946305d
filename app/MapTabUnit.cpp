/*
 * Builds the map tab's widgets and supplies the model and delegate that show cameras as rows.
 * BuildMapTab only creates and lays out; the list gets its model, and the buttons their actions,
 * from whoever receives the TMapTab. The model reads records through a pointer to the list, and
 * the delegate asks it for title, picture and kind by role, then paints them at the CameraRow
 * offsets. Row height and pixel scrolling are shared assumptions with the code that works out
 * which rows are in view.
 */
#include "app/MapTabUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"

namespace {

// Used for the list's fixed width and, less 4, for the row width in sizeHint (124), so the two
// change together.
constexpr int ListWidth = 128;

QToolButton* BarButton(QWidget* Parent, const QString& Name, const QString& Hint) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setToolTip(Hint);
  B->setAutoRaise(true);
  return B;
}

// The hint doubles as the placeholder, so an empty box still says which coordinate it takes.
QLineEdit* NumberBox(QWidget* Parent, const QString& Name, const QString& Hint) {
  auto* Box = new QLineEdit(Parent);
  Box->setObjectName(Name);
  Box->setToolTip(Hint);
  Box->setPlaceholderText(Hint);
  Box->setFixedWidth(92);
  return Box;
}

}  // namespace

// The widgets belong to Page through Qt's parent chain, and Page to Parent. The returned struct
// holds plain pointers and deletes nothing, so they are valid only as long as Page lives.
TMapTab BuildMapTab(QWidget* Parent) {
  TMapTab Tab;
  Tab.Page = new QWidget(Parent);
  Tab.Page->setObjectName(QStringLiteral("TabItem6"));
  auto* Row = new QHBoxLayout(Tab.Page);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(2);

  Tab.ListView3 = new QListView(Tab.Page);
  Tab.ListView3->setObjectName(QStringLiteral("ListView3"));
  Tab.ListView3->setFixedWidth(ListWidth);
  // Every row is as high as the first, so the view lays out any number of
  // them without asking each.
  Tab.ListView3->setUniformItemSizes(true);
  Tab.ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);  // several for a tour
  Tab.ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A view doesn't take ownership of its delegate; the parent given here is what frees it.
  Tab.ListView3->setItemDelegate(new TCameraRowDelegate(Tab.ListView3));
  // Makes the scroll bar count pixels. TMapTabCtrl::FollowRowsInView divides that value by
  // CameraRow::Height, so scrolling per item would give it wrong rows.
  Tab.ListView3->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  Tab.ListView3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With this policy Qt delivers right-clicks to the widget as ordinary mouse presses instead of
  // turning them into context menu events.
  Tab.ListView3->setContextMenuPolicy(Qt::PreventContextMenu);
  Row->addWidget(Tab.ListView3);

  auto* Right = new QVBoxLayout;
  Right->setContentsMargins(0, 2, 2, 0);
  Right->setSpacing(2);
  auto* Bar = new QHBoxLayout;
  Bar->setSpacing(2);
  Tab.Edit2 = new QLineEdit(Tab.Page);
  Tab.Edit2->setObjectName(QStringLiteral("Edit2"));
  Tab.Edit2->setPlaceholderText(QStringLiteral("City, Country"));
  // The stretch of 1 gives the address box the bar's spare width; the other controls keep their
  // own.
  Bar->addWidget(Tab.Edit2, 1);
  Tab.ClearEditButton2 = BarButton(Tab.Page, QStringLiteral("ClearEditButton2"), QStringLiteral("Clear"));
  Tab.ClearEditButton2->setText(QStringLiteral("✕"));
  Bar->addWidget(Tab.ClearEditButton2);
  Tab.SpeedButton3 = BarButton(Tab.Page, QStringLiteral("SpeedButton3"), QStringLiteral("set map center"));
  Tab.SpeedButton3->setIcon(WindowImage(ImageIndex::LoadEnabled));
  Bar->addWidget(Tab.SpeedButton3);
  Tab.Edit3 = NumberBox(Tab.Page, QStringLiteral("Edit3"), QStringLiteral("Latitude"));
  Bar->addWidget(Tab.Edit3);
  Tab.Edit4 = NumberBox(Tab.Page, QStringLiteral("Edit4"), QStringLiteral("Longitude"));
  Bar->addWidget(Tab.Edit4);
  Tab.ComboBox1 = new QComboBox(Tab.Page);
  Tab.ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  Tab.ComboBox1->addItems({QStringLiteral("roadmap"), QStringLiteral("satellite"), QStringLiteral("hybrid")});
  Bar->addWidget(Tab.ComboBox1);
  Tab.BtnLiveCamDownload =
      BarButton(Tab.Page, QStringLiteral("BtnLiveCamDownload"), QStringLiteral("load the live cameras again"));
  Tab.BtnLiveCamDownload->setIcon(WindowImage(ImageIndex::CameraStream));
  Bar->addWidget(Tab.BtnLiveCamDownload);
  Right->addLayout(Bar);

  Tab.Layout39 = new QWidget(Tab.Page);
  Tab.Layout39->setObjectName(QStringLiteral("Layout39"));
  Right->addWidget(Tab.Layout39, 1);
  Row->addLayout(Right, 1);
  return Tab;
}

// The pixel size is fixed so that the title fits its 22-pixel strip whatever the size of the
// list's font; the family and style are kept.
QFont CameraRowFont(const QFont& ListFont) {
  QFont Font = ListFont;
  Font.setPixelSize(11);
  return Font;
}

// The width must be measured in the same font that paint draws with, which is why both take it
// from CameraRowFont.
QString CameraRowTitle(const QString& Title, const QFont& Font) {
  return QFontMetrics(Font).elidedText(Title, Qt::ElideRight, CameraRow::Title.width());
}

int CameraKindImage(const TLiveCamRec& Rec) {
  return Rec.VideoType == TVideoType::bsInIFrame ? ImageIndex::SiteLive : ImageIndex::CameraStream;
}

// ------------------------------------------------------------ the rows' model

void TCameraRowModel::Show(const TLiveCamList* List) {
  // The begin and end calls make attached views drop their old indexes and selection. Calling this
  // again with the same pointer is meaningful: it takes the list's length anew, since FCount is
  // only a snapshot.
  beginResetModel();
  FList = List;
  FCount = List != nullptr ? int(List->size()) : 0;
  endResetModel();
}

// Only the decoration role is announced, so views need to redraw this one row and the selection
// stays. A number outside the rows, such as one from an earlier and longer list, is ignored.
void TCameraRowModel::PictureChanged(int Row) {
  if (Row < 0 || Row >= FCount) return;
  const QModelIndex At = index(Row, 0);
  emit dataChanged(At, At, {Qt::DecorationRole});
}

// If the list shrank from 10 records to 4 since Show, rows 4 to 9 give nullptr; if it grew, the
// new records stay out of reach until the next Show. Callers must test the result.
const TLiveCamRec* TCameraRowModel::Record(int Row) const {
  // The list is looked at as it is now: a row past its end has no record.
  if (FList == nullptr || Row < 0 || Row >= FCount || size_t(Row) >= FList->size()) return nullptr;
  return (*FList)[size_t(Row)].get();
}

// Qt asks for the children of a row through a valid Parent; a flat list has to answer 0 there.
int TCameraRowModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FCount; }

QVariant TCameraRowModel::data(const QModelIndex& Index, int Role) const {
  const TLiveCamRec* Rec = Record(Index.row());
  if (Rec == nullptr) return QVariant();
  switch (Role) {
    case Qt::DisplayRole: return Rec->Title;
    // Rich text escaped, so markup in a title is shown as typed.
    case Qt::ToolTipRole:
      return Rec->Title.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(Rec->Title, Qt::WhiteSpaceNormal));
    case Qt::DecorationRole: return Rec->Thumbnail;
    case KindImageRole: return CameraKindImage(*Rec);
    default: return QVariant();
  }
}

// --------------------------------------------------------- the rows' painting

TCameraRowDelegate::TCameraRowDelegate(QObject* Parent) : QStyledItemDelegate(Parent) {
  // The order matters: paint picks index 1 for a site camera and 0 otherwise. Making the pixmaps
  // once spares rendering the icons for every row drawn.
  FKinds[0] = WindowImage(ImageIndex::CameraStream).pixmap(CameraRow::Kind.size());
  FKinds[1] = WindowImage(ImageIndex::SiteLive).pixmap(CameraRow::Kind.size());
}

// Offsets are taken from the row's own corner: with no scrolling, row 2 starts at y 148, so its
// picture is at y 154. The painter is shared by the rows, so font, pen and render hint are set
// between save and restore.
void TCameraRowDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const QWidget* View = Option.widget;
  QStyle* Style = View != nullptr ? View->style() : QApplication::style();
  // The row's ground: the selection and the pointer's highlight.
  Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &Option, Painter, View);
  Painter->save();
  const QPoint At = Option.rect.topLeft();
  const QImage Picture = Index.data(Qt::DecorationRole).value<QImage>();
  if (!Picture.isNull()) {
    Painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the 80 by 45 rectangle whatever its proportions.
    Painter->drawImage(CameraRow::Picture.translated(At), Picture);
  } else {
    // Scaled once and kept for later rows. While there is no source bitmap the area stays empty
    // and the next paint tries again.
    if (FNoImage.isNull() && !NoImageBitmap.isNull())
      FNoImage = QPixmap::fromImage(NoImageBitmap.scaled(CameraRow::Picture.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
    if (!FNoImage.isNull()) Painter->drawPixmap(CameraRow::Picture.topLeft() + At, FNoImage);
  }
  const QFont Font = CameraRowFont(Option.font);
  Painter->setFont(Font);
  const bool Selected = Option.state & QStyle::State_Selected;
  Painter->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
  Painter->drawText(CameraRow::Title.translated(At), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    CameraRowTitle(Index.data(Qt::DisplayRole).toString(), Font));
  const bool Site = Index.data(TCameraRowModel::KindImageRole).toInt() == ImageIndex::SiteLive;
  Painter->drawPixmap(CameraRow::Kind.topLeft() + At, FKinds[Site ? 1 : 0]);
  Painter->restore();
}

// The height must stay CameraRow::Height for each row, since the view applies one size to the
// whole list and the visible range is computed from it.
QSize TCameraRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(ListWidth - 4, CameraRow::Height);
}
