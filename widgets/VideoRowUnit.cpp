/*
 * Builds list rows in two layers: the list item holds the row's height and ID, and a widget laid
 * over it holds the picture, texts and button. AddVideoRow hands the unfinished row and its layout
 * to AddTexts between picture and button, so the call order fixes the order from left to right.
 */
#include "widgets/VideoRowUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QTextDocument>
#include <QToolButton>

#include "widgets/WidgetLookUnit.h"

QLabel* NewRowText(QWidget* Row, const QString& Name, const QString& Text, bool Wrap) {
  auto* Label = new QLabel(Text, Row);
  Label->setObjectName(Name);
  Label->setWordWrap(Wrap);
  Label->setTextFormat(Qt::PlainText);
  return Label;
}

void SetElidedRowText(QLabel* Label, const QString& Text) {
  if (Label == nullptr) return;
  Label->setTextFormat(Qt::PlainText);
  // Measured with the font and width Label has now; a later resize does not cut the text again.
  Label->setText(Label->fontMetrics().elidedText(Text, Qt::ElideRight, Label->width()));
  // Rich text escaped, so markup in a title is shown as typed.
  Label->setToolTip(Text.isEmpty() ? QString() : Qt::convertFromPlainText(Text, Qt::WhiteSpaceNormal));
}

QWidget* AddVideoRow(QListWidget* List, const TVideoRowLook& Look, const QImage& Picture, const QString& ID,
                     const std::function<void(QWidget* Row, QHBoxLayout* Layout)>& AddTexts,
                     const std::function<void()>& OnAccessory) {
  if (List == nullptr) return nullptr;
  auto* Item = new QListWidgetItem(List);
  // The item does not take its height from the widget set on it, so the hint must carry it.
  Item->setSizeHint(QSize(0, Look.Height));
  if (!ID.isEmpty()) Item->setData(Qt::UserRole, ID);
  auto* Row = new QWidget;
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(Look.Margins);
  Layout->setSpacing(8);
  auto* Image = new QLabel(Row);
  Image->setObjectName(Look.PictureName);
  Image->setFixedSize(Look.PictureSize);
  Image->setScaledContents(true);
  if (!Picture.isNull()) Image->setPixmap(QPixmap::fromImage(Picture));
  Layout->addWidget(Image);
  if (AddTexts) AddTexts(Row, Layout);
  QToolButton* Accessory = NewAccessoryButton(Row, Look.AccessoryName);
  Layout->addWidget(Accessory);
  if (OnAccessory) QObject::connect(Accessory, &QToolButton::clicked, Accessory, OnAccessory);
  // List takes ownership of Row here, so the returned pointer is valid only as long as the item's
  // widget.
  List->setItemWidget(Item, Row);
  return Row;
}
