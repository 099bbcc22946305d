#pragma once
// The "Map" tab of the control window: the camera list at the left, and at
// the right the address, latitude, longitude and map-type boxes, the
// camera-download button and the area the map's web view fills.
//
// The list's rows refer to the records of LiveCamList (row N shows camera
// N); they never own or copy them.

#include "core/VideoTypesUnit.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;

struct TMapTab {
  QWidget* Page = nullptr;
  QListWidget* ListView3 = nullptr;         // the cameras, 128 wide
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

// Appends camera Rec's row: its picture (or the placeholder), its title cut
// to the row, and its kind's icon (picture 26 for a video-site camera, 24
// otherwise).
void AddCameraRow(QListWidget* List, const TLiveCamRec& Rec);

// Shows Picture in row Index; false when there is no such row.
bool SetCameraRowPicture(QListWidget* List, int Index, const QImage& Picture);
