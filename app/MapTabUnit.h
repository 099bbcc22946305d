#pragma once
// The "Map" tab of the control window: the camera list at the left, and at
// the right the address, latitude, longitude and map-type boxes, the
// camera-download button and the area the map's web view fills.
//
// The list is a view over a model of the camera list's records (row N shows
// camera N): the rows never own or copy them, and only the rows in view are
// drawn, so a list of 100,000 cameras costs no more to show than one of ten.

#include <QAbstractListModel>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

#include "core/VideoTypesUnit.h"
#include "sources/LiveCamUnit.h"

class QComboBox;
class QLineEdit;
class QListView;
class QToolButton;
class QWidget;

struct TMapTab {
  QWidget* Page = nullptr;
  QListView* ListView3 = nullptr;           // the cameras, 128 wide
  QWidget* Layout39 = nullptr;              // the map's area
  QLineEdit* Edit2 = nullptr;               // address, "City, Country"
  QToolButton* ClearEditButton2 = nullptr;  // empties Edit2
  QToolButton* SpeedButton3 = nullptr;      // "set map center"
  QLineEdit* Edit3 = nullptr;               // latitude of the centre
  QLineEdit* Edit4 = nullptr;               // longitude of the centre
  QComboBox* ComboBox1 = nullptr;           // roadmap, satellite, hybrid
  QToolButton* BtnLiveCamDownload = nullptr;  // loads the cameras' markers and pictures again
};

TMapTab BuildMapTab(QWidget* Parent);

// Where a camera's row draws its parts, from the row's top left corner: its
// picture (or the placeholder), its title cut to the row, and its kind's
// icon (picture 26 for a video-site camera, 24 otherwise).
namespace CameraRow {
constexpr int Height = 74;
constexpr QRect Picture{22, 6, 80, 45};
constexpr QRect Title{20, 50, 80, 22};
constexpr QRect Kind{1, 53, 18, 18};
}  // namespace CameraRow

// The font of a row's title, made from the list's font.
QFont CameraRowFont(const QFont& ListFont);
// Title as a row shows it in Font: whole, or cut with "…" where the row ends.
QString CameraRowTitle(const QString& Title, const QFont& Font);
// The image-list index of a camera's kind icon.
int CameraKindImage(const TLiveCamRec& Rec);

// The rows of a camera list. Show() makes the rows those of a list (in O(1),
// whatever its length); the list must outlive that, and whoever changes it
// calls Show() again. Roles: the title (display), the whole title as plain
// text (tooltip, none for an empty title), the picture (decoration: the
// record's thumbnail, or a null image until it has one) and the kind icon's
// index (KindImageRole). Main thread only.
class TCameraRowModel : public QAbstractListModel {
 public:
  enum TRole { KindImageRole = Qt::UserRole + 1 };

  explicit TCameraRowModel(QObject* Parent = nullptr) : QAbstractListModel(Parent) {}

  // Shows List's records, none for nullptr.
  void Show(const TLiveCamList* List);
  // Camera Row's picture has changed.
  void PictureChanged(int Row);
  // The record of a row, or nullptr.
  const TLiveCamRec* Record(int Row) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;

 private:
  const TLiveCamList* FList = nullptr;
  int FCount = 0;
};

// Paints a camera's row from the model's roles, as CameraRow places it.
class TCameraRowDelegate : public QStyledItemDelegate {
 public:
  explicit TCameraRowDelegate(QObject* Parent = nullptr);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  mutable QPixmap FNoImage;  // the placeholder at the picture's size, made when first drawn
  QPixmap FKinds[2];    // camera stream, live broadcast
};
