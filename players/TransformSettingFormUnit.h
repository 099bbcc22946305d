#pragma once
// The crop and rotate tool: a window in which the user sets, for one live
// camera, the angle and the crop rectangle that direct view applies to every
// frame of it. Made once at start and reused; Init opens it for a camera.
//
// Left, the camera's poster placed and turned as a frame will be: the
// central 1920 x 1920 part of the turned work picture, drawn at half size in
// the square PaintBox1 (960 x 960), so that the selection drawn over it lies
// exactly over the pixels it crops. Right, the angle (track bar and spin box,
// -90..90 in half degrees), the selection as text and, in PaintBox2, the
// 640 x 360 preview. Both pictures are made by ApplyTransform, the routine
// direct view uses for its frames, so the preview is what direct view shows.
//
// "Apply" writes the angle and the rectangle into the camera's record (the
// transform store's) and switches its transform on; "Cancel" and closing the
// window leave the record as it was. Each Init edits a fresh copy.
//
// The poster is downloaded on a worker thread (bounded by the connection
// time-outs and cut short by AppClosing); the window opens when it has come.
// Main thread only otherwise; nothing throws out of a handler.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/AppMessageUnit.h"
#include "core/VideoTypesUnit.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSlider;
class QThread;
class TSelection;

class TTransformSettingForm : public QWidget {
  Q_OBJECT
 public:
  // The selection's smallest side, in paint-box units.
  static constexpr double SelectionMinSize = 180;
  // Work-picture pixels per paint-box unit, both ways.
  static constexpr float Ratio = 2;

  explicit TTransformSettingForm(QWidget* Parent = nullptr);
  ~TTransformSettingForm() override;

  // Opens the tool for the camera whose record is Rec, with the poster at
  // Poster. Without a poster (an empty address or a failed download) it says
  // "no poster image" and stays closed.
  void Init(const QString& Poster, PRtSpMeData Rec);

  // What the tool is editing, and the pictures it shows.
  const TRtSpMeData& EditingRec() const { return *FEditingRec; }
  PRtSpMeData OriginalRec() const { return FOriginalRec; }
  const QImage& WorkBitmap() const { return FWorkBitmap; }
  const QImage& ResultBitmap() const { return FResultBitmap; }
  QSize RotatedSize() const { return FSize; }
  // How often the turned work picture was made (one per angle change).
  int RotationCount() const { return FRotationCount; }

  // The controls, as the user meets them.
  QWidget* PaintBox1 = nullptr;
  QWidget* PaintBox2 = nullptr;
  TSelection* Selection1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QDoubleSpinBox* SpinBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;

 signals:
  // After Init has shown the window with its pictures, or said there is no
  // poster (Shown false).
  void Opened(bool Shown);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void PosterArrived(int Serial, std::optional<QImage> Poster);
  void Button1Click();
  void Button2Click();
  void CheckBox1Change();
  void TrackBar1Change();
  void SpinBox1Change();
  void Selection1Change();
  void PaintBox1Paint();
  void PaintBox2Paint();
  void RotateNow();
  void UpdateSelectionText();
  void UpdateResult();
  void DeferredRefresh(PAppMessage AppMessage);
  void SetAngleControls(double Angle);
  void ClearPictures();

  QImage FOrgBitmap;            // the poster; null when none or undecodable
  QImage FWorkBitmap;           // 1920 x 1920, shown in PaintBox1
  QImage FResultBitmap;         // 640 x 360, shown in PaintBox2
  bool FRepaintReady = false;
  bool FEditing = false;        // the window shows FOriginalRec's camera
  QSize FSize;                  // the last turned picture's size
  float FWorkAngle = 0;         // the angle FWorkBitmap was made for
  bool FWorkValid = false;
  int FRotationCount = 0;
  PRtSpMeData FOriginalRec = nullptr;
  std::unique_ptr<TRtSpMeData> FEditingRec;
  QMessageBox* FNoPoster = nullptr;

  int FSerial = 0;                       // the latest Init; older downloads are dropped
  std::vector<QPointer<QThread>> FFetches;  // downloads still running
};
