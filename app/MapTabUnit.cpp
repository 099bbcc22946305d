/*
 * Builds the Map tab's controls and the rows of its camera list. BuildMapTab returns a struct of
 * plain pointers; the widgets belong to Page through their Qt parents, so copies of the struct
 * reach the same controls. AddCameraRow puts together a row widget with a picture, a title and an
 * icon, and SetCameraRowPicture later finds that picture label again by its object name to replace
 * the image.
 */
#include "app/MapTabUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/VideoRowUnit.h"
#include "widgets/WidgetLookUnit.h"
#include "resources/ImageListUnit.h"
#include "resources/ResourceUnit.h"

namespace {

// Sets the list's width and also centres the picture in AddCameraRow, so both follow a change
// here.
constexpr int ListWidth = 128;
// Has to hold the lowest label of a row: the title starts at 50 and is 22 high, so it ends at 72.
constexpr int RowHeight = 74;
constexpr QSize PictureSize(80, 45);

QToolButton* BarButton(QWidget* Parent, const QString& Name, const QString& Hint) {
  auto* B = new QToolButton(Parent);
  B->setObjectName(Name);
  B->setToolTip(Hint);
  B->setAutoRaise(true);
  return B;
}

QLineEdit* NumberBox(QWidget* Parent, const QString& Name, const QString& Hint) {
  auto* Box = new QLineEdit(Parent);
  Box->setObjectName(Name);
  Box->setToolTip(Hint);
  Box->setPlaceholderText(Hint);
  Box->setFixedWidth(92);
  return Box;
}

}  // namespace

TMapTab BuildMapTab(QWidget* Parent) {
  TMapTab Tab;
  Tab.Page = new QWidget(Parent);
  Tab.Page->setObjectName(QStringLiteral("TabItem6"));
  auto* Row = new QHBoxLayout(Tab.Page);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(2);

  Tab.ListView3 = new QListWidget(Tab.Page);
  Tab.ListView3->setObjectName(QStringLiteral("ListView3"));
  Tab.ListView3->setFixedWidth(ListWidth);
  Tab.ListView3->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  Tab.ListView3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With this policy a right-click raises no context menu event and reaches the list as an
  // ordinary mouse press.
  Tab.ListView3->setContextMenuPolicy(Qt::PreventContextMenu);
  Row->addWidget(Tab.ListView3);

  // Made without a parent; Row takes it over in addLayout at the end.
  auto* Right = new QVBoxLayout;
  Right->setContentsMargins(0, 2, 2, 0);
  Right->setSpacing(2);
  auto* Bar = new QHBoxLayout;
  Bar->setSpacing(2);
  Tab.Edit2 = new QLineEdit(Tab.Page);
  Tab.Edit2->setObjectName(QStringLiteral("Edit2"));
  Tab.Edit2->setPlaceholderText(QStringLiteral("City, Country"));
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
  // The only stretch in this column, so the map's area takes the height the bar leaves.
  Right->addWidget(Tab.Layout39, 1);
  Row->addLayout(Right, 1);
  return Tab;
}

void AddCameraRow(QListWidget* List, const TLiveCamRec& Rec) {
  if (List == nullptr) return;
  // Passing the list to the constructor appends the item at once, so the new row is the last one.
  auto* Item = new QListWidgetItem(List);
  Item->setSizeHint(QSize(0, RowHeight));
  auto* Row = new QWidget;
  auto* Image2 = new QLabel(Row);
  Image2->setObjectName(QStringLiteral("Image2"));
  // Centred with 4 pixels of the width set aside: (128 - 4 - 80) / 2 = 22, so the picture spans x
  // 22 to 102.
  Image2->setGeometry((ListWidth - 4 - PictureSize.width()) / 2, 6, PictureSize.width(), PictureSize.height());
  // Stretches a picture of another size to 80 x 45 without keeping its proportions.
  Image2->setScaledContents(true);
  const QImage& Picture = Rec.Thumbnail.isNull() ? NoImageBitmap : Rec.Thumbnail;
  // If the placeholder is null as well, the label simply stays empty.
  if (!Picture.isNull()) Image2->setPixmap(QPixmap::fromImage(Picture));
  auto* Text1 = new QLabel(Row);
  Text1->setObjectName(QStringLiteral("Text1"));
  // Markup characters in a title are shown as they are instead of being read as rich text.
  Text1->setTextFormat(Qt::PlainText);
  SetPixelFontSize(Text1, 11);
  Text1->setGeometry(20, 50, 80, 22);
  SetElidedRowText(Text1, Rec.Title);
  auto* Image3 = new QLabel(Row);
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(1, 53, 18, 18);
  const int Kind = Rec.VideoType == TVideoType::bsInIFrame ? ImageIndex::SiteLive : ImageIndex::CameraStream;
  Image3->setPixmap(WindowImage(Kind).pixmap(18, 18));
  // Keeps the icon's number on the label, since the pixmap alone does not tell which one was
  // chosen.
  Image3->setProperty("ImageIndex", Kind);
  // The list takes ownership of Row here, so clearing the list also removes the row widgets.
  List->setItemWidget(Item, Row);
}

bool SetCameraRowPicture(QListWidget* List, int Index, const QImage& Picture) {
  // A null Picture also gives false and leaves the image already shown in place.
  if (List == nullptr || Index < 0 || Index >= List->count() || Picture.isNull()) return false;
  QWidget* Row = List->itemWidget(List->item(Index));
  // The name must match the one set in AddCameraRow; otherwise the picture is not replaced.
  auto* Image2 = Row != nullptr ? Row->findChild<QLabel*>(QStringLiteral("Image2")) : nullptr;
  if (Image2 == nullptr) return false;
  Image2->setPixmap(QPixmap::fromImage(Picture));
  return true;
}
