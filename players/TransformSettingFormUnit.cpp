#include "players/TransformSettingFormUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <cmath>

#include "imaging/FrameTransformUnit.h"
#include "widgets/SelectionUnit.h"
#include "sources/ThumbnailUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

constexpr int ClientWidth = 1606;
constexpr int ClientHeight = 994;
constexpr int WorkBoxSide = WorkPictureSize / int(TTransformSettingForm::Ratio);  // 960
constexpr int ResultWidth = 640;
constexpr int ResultHeight = 360;
// The track bar moves in half degrees.
constexpr int TrackStepsPerDegree = 2;

// A white rectangle with a dark grey border, holding a paint box.
QFrame* PictureFrame(QWidget* Parent, const QRect& Geometry) {
  auto* Frame = new QFrame(Parent);
  Frame->setGeometry(Geometry);
  Frame->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid #404040; }"));
  return Frame;
}

QWidget* PaintBox(QWidget* Parent, const QString& Name, const QRect& Geometry) {
  auto* Box = new QWidget(Parent);
  Box->setObjectName(Name);
  Box->setGeometry(Geometry);
  Box->setAttribute(Qt::WA_OpaquePaintEvent, false);
  return Box;
}

// The part of the turned work picture that PaintBox1 shows: its central
// 1920 x 1920 square.
QRectF CentralSquare(const QSize& Turned) {
  return QRectF((Turned.width() - WorkPictureSize) / 2.0, (Turned.height() - WorkPictureSize) / 2.0,
                WorkPictureSize, WorkPictureSize);
}

}  // namespace

TTransformSettingForm::TTransformSettingForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  // FormCreate
  setObjectName(QStringLiteral("TransformSettingForm"));
  setWindowTitle(QStringLiteral("Crop and Rotate tool"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(ClientWidth, ClientHeight);
  FWorkBitmap = QImage(WorkPictureSize, WorkPictureSize, QImage::Format_ARGB32_Premultiplied);
  FResultBitmap = QImage(ResultWidth, ResultHeight, QImage::Format_ARGB32_Premultiplied);
  FEditingRec = std::make_unique<TRtSpMeData>();
  ClearPictures();

  // Left: the turned poster with the selection over it. The frame keeps the
  // window's height; the square paint box sits in its middle.
  QFrame* Left = PictureFrame(this, QRect(0, 0, WorkBoxSide + 2, ClientHeight));
  PaintBox1 = PaintBox(Left, QStringLiteral("PaintBox1"),
                       QRect(1, (ClientHeight - WorkBoxSide) / 2, WorkBoxSide, WorkBoxSide));
  PaintBox1->installEventFilter(this);
  Selection1 = new TSelection(PaintBox1);
  Selection1->SetMinSize(SelectionMinSize);
  Selection1->SetBounds(QRectF(160, 300, 640, 360));

  // Right: the rows of controls, the preview at the bottom.
  const int X = WorkBoxSide + 4;
  const int RightWidth = ClientWidth - X;
  CheckBox1 = new QCheckBox(QStringLiteral("StayOnTop"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(X + 8, 8, 160, 22);
  Button1 = new QPushButton(QStringLiteral("Apply"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(ClientWidth - 2 * (80 + 8), 8, 80, 22);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(ClientWidth - (80 + 8), 8, 80, 22);

  auto* AngleLabel = new QLabel(QStringLiteral("Angle"), this);
  AngleLabel->setGeometry(X + 8, 44, 70, 22);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setGeometry(X + 80, 44, 200, 22);
  TrackBar1->setRange(-90 * TrackStepsPerDegree, 90 * TrackStepsPerDegree);
  TrackBar1->setSingleStep(1);
  TrackBar1->setPageStep(10 * TrackStepsPerDegree);
  SpinBox1 = new QDoubleSpinBox(this);
  SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
  SpinBox1->setGeometry(X + 292, 44, 100, 22);
  SpinBox1->setRange(-90, 90);
  SpinBox1->setSingleStep(0.5);
  SpinBox1->setDecimals(1);
  // Typing "12.5" is one change, taken at Enter or when the box loses focus.
  SpinBox1->setKeyboardTracking(false);

  auto* SelectionLabel = new QLabel(QStringLiteral("Selection"), this);
  SelectionLabel->setGeometry(X + 8, 80, 70, 22);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setGeometry(X + 80, 80, RightWidth - 80 - 8, 22);

  QFrame* Right = PictureFrame(this, QRect(ClientWidth - (ResultWidth + 2), ClientHeight - (ResultHeight + 2),
                                           ResultWidth + 2, ResultHeight + 2));
  PaintBox2 = PaintBox(Right, QStringLiteral("PaintBox2"), QRect(1, 1, ResultWidth, ResultHeight));
  PaintBox2->installEventFilter(this);

  connect(Button1, &QPushButton::clicked, this, &TTransformSettingForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TTransformSettingForm::Button2Click);
  connect(CheckBox1, &QCheckBox::toggled, this, &TTransformSettingForm::CheckBox1Change);
  connect(TrackBar1, &QSlider::valueChanged, this, &TTransformSettingForm::TrackBar1Change);
  connect(SpinBox1, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TTransformSettingForm::SpinBox1Change);
  connect(Selection1, &TSelection::Changed, this, &TTransformSettingForm::Selection1Change);

  // Centred on the screen.
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
}

TTransformSettingForm::~TTransformSettingForm() {
  // A download still running ends at its deadline, or at once when closing.
  for (const QPointer<QThread>& Fetch : FFetches)
    if (Fetch) {
      Fetch->wait();
      delete Fetch.data();
    }
}

void TTransformSettingForm::ClearPictures() {
  FWorkBitmap.fill(Qt::white);
  FResultBitmap.fill(Qt::white);
  FWorkValid = false;
}

void TTransformSettingForm::Init(const QString& Poster, PRtSpMeData Rec) {
  try {
    const int Serial = ++FSerial;
    if (Rec == nullptr) return;
    // Whatever camera was being edited is left as it is: the window comes
    // back with the new camera's poster, or not at all.
    hide();
    FEditing = false;
    FOrgBitmap = QImage();
    ClearPictures();
    Edit1->clear();
    FOriginalRec = Rec;
    *FEditingRec = *Rec;
    if (Poster.isEmpty()) {
      PosterArrived(Serial, std::nullopt);
      return;
    }
    // The download runs beside the event loop; only the newest Init's
    // picture is taken.
    QThread* Fetch = QThread::create([this, Serial, Poster] {
      std::optional<QImage> Picture;
      try {
        Picture = GetBitmapFrom(Poster);
      } catch (...) {
        Picture.reset();  // said as "no poster image" on the main thread
      }
      QMetaObject::invokeMethod(
          this, [this, Serial, Picture = std::move(Picture)]() mutable { PosterArrived(Serial, std::move(Picture)); },
          Qt::QueuedConnection);
    });
    connect(Fetch, &QThread::finished, Fetch, &QObject::deleteLater);
    FFetches.erase(std::remove_if(FFetches.begin(), FFetches.end(), [](const QPointer<QThread>& T) { return !T; }),
                   FFetches.end());
    FFetches.emplace_back(Fetch);
    Fetch->start();
  } catch (...) {
    LogException(QStringLiteral("TTransformSettingForm.Init"));
  }
}

void TTransformSettingForm::PosterArrived(int Serial, std::optional<QImage> Poster) {
  if (Serial != FSerial || FOriginalRec == nullptr) return;
  try {
    if (!Poster) {
      if (FNoPoster == nullptr) {
        FNoPoster = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Quorvane"), QStringLiteral("no poster image"),
                                    QMessageBox::Ok, this);
        FNoPoster->setObjectName(QStringLiteral("NoPosterMessage"));
        FNoPoster->setWindowModality(Qt::NonModal);
      }
      FNoPoster->show();
      FNoPoster->raise();
      emit Opened(false);
      return;
    }
    // A picture that does not decode is an empty one; the tool then shows
    // empty pictures.
    FOrgBitmap = Poster->isNull() ? QImage() : Poster->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    show();
    raise();
    activateWindow();
    SetAngleControls(FEditingRec->Angle);
    FRepaintReady = true;
    FWorkValid = false;
    RotateNow();
    // What RotateNow took from the selection's old place is dropped.
    *FEditingRec = *FOriginalRec;
    // The angle the controls can show (-90..90, one decimal) is the one
    // edited, so the preview and "Apply" use the picture the user sees.
    FEditingRec->Angle = float(SpinBox1->value());
    if (FEditingRec->SelectionRect.isEmpty()) FEditingRec->SelectionRect = QRectF(320, 600, 1280, 720);
    UpdateResult();
    const QRectF S = FEditingRec->SelectionRect;
    const QRectF Square = CentralSquare(FSize);
    Selection1->SetBounds(QRectF((S.left() - Square.left()) / Ratio, (S.top() - Square.top()) / Ratio,
                                 S.width() / Ratio, S.height() / Ratio));
    UpdateSelectionText();
    FEditing = true;
    PostAppMessage(QString(), Reciever(this, &TTransformSettingForm::DeferredRefresh), 1);
    emit Opened(true);
  } catch (...) {
    LogException(QStringLiteral("TTransformSettingForm.Init"));
  }
}

void TTransformSettingForm::DeferredRefresh(PAppMessage AppMessage) {
  AppMessage.reset();
  if (!FRepaintReady || FOriginalRec == nullptr) return;
  RotateNow();
  UpdateResult();
}

void TTransformSettingForm::SetAngleControls(double Angle) {
  const QSignalBlocker A(TrackBar1), B(SpinBox1);
  SpinBox1->setValue(Angle);
  TrackBar1->setValue(int(std::lround(SpinBox1->value() * TrackStepsPerDegree)));
}

void TTransformSettingForm::RotateNow() {
  try {
    const float Angle = float(SpinBox1->value());
    FSize = RotatedWorkSize(Angle);
    const QRectF Square = CentralSquare(FSize);
    // The turned picture is made again only for a new angle or poster.
    if (!FWorkValid || Angle != FWorkAngle) {
      TRtSpMeData Whole;
      Whole.Angle = Angle;
      Whole.SelectionRect = Square;
      if (FOrgBitmap.isNull())
        FWorkBitmap.fill(Qt::transparent);
      else
        ApplyTransform(FOrgBitmap, FWorkBitmap, Whole);
      FWorkAngle = Angle;
      FWorkValid = true;
      ++FRotationCount;
    }
    const QRectF S = Selection1->Bounds();
    FEditingRec->SelectionRect = QRectF(S.left() * Ratio + Square.left(), S.top() * Ratio + Square.top(),
                                        S.width() * Ratio, S.height() * Ratio);
    PaintBox1->update();
    UpdateSelectionText();
  } catch (...) {
    LogException(QStringLiteral("TTransformSettingForm.RotateNow"));
  }
}

void TTransformSettingForm::UpdateResult() {
  try {
    if (FOrgBitmap.isNull())
      FResultBitmap.fill(Qt::transparent);
    else
      ApplyTransform(FOrgBitmap, FResultBitmap, *FEditingRec);
    PaintBox2->update();
  } catch (...) {
    LogException(QStringLiteral("TTransformSettingForm.UpdateResult"));
  }
}

void TTransformSettingForm::UpdateSelectionText() {
  const QRectF& S = FEditingRec->SelectionRect;
  const QLocale Locale;
  Edit1->setText(QStringLiteral("Left:%1  Top:%2  Width:%3  Height:%4")
                     .arg(Locale.toString(S.left(), 'f', 1), Locale.toString(S.top(), 'f', 1))
                     .arg(qint64(std::nearbyint(S.width())))
                     .arg(qint64(std::nearbyint(S.height()))));
}

void TTransformSettingForm::TrackBar1Change() {
  const double Angle = TrackBar1->value() / double(TrackStepsPerDegree);
  FEditingRec->Angle = float(Angle);
  {
    const QSignalBlocker Quiet(SpinBox1);
    SpinBox1->setValue(Angle);
  }
  RotateNow();
  UpdateResult();
}

void TTransformSettingForm::SpinBox1Change() {
  const double Angle = SpinBox1->value();
  FEditingRec->Angle = float(Angle);
  {
    const QSignalBlocker Quiet(TrackBar1);
    TrackBar1->setValue(int(std::lround(Angle * TrackStepsPerDegree)));
  }
  RotateNow();
  UpdateResult();
}

void TTransformSettingForm::Selection1Change() {
  RotateNow();
  UpdateResult();
}

void TTransformSettingForm::CheckBox1Change() {
  const bool Visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, CheckBox1->isChecked());
  if (Visible) show();  // changing the flags hides a window
}

void TTransformSettingForm::Button1Click() {
  try {
    hide();
    // Only what the user saw and edited is written.
    if (FOriginalRec == nullptr || !FEditing) return;
    // The tool's own fields only: what the player's controls changed on the
    // record meanwhile stays. The crop the user just applied is switched on.
    FOriginalRec->Angle = FEditingRec->Angle;
    FOriginalRec->SelectionRect = FEditingRec->SelectionRect;
    FOriginalRec->TransFormEnabled = true;
    if (TransformHistory != nullptr) TransformHistory->SaveNow();
  } catch (...) {
    LogException(QStringLiteral("TTransformSettingForm.Button1Click"));
  }
}

void TTransformSettingForm::Button2Click() { hide(); }

void TTransformSettingForm::closeEvent(QCloseEvent* Event) {
  // Closed by the title bar: hidden, the record untouched, ready for the next camera.
  Event->accept();
}

bool TTransformSettingForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Paint && (Watched == PaintBox1 || Watched == PaintBox2)) {
    if (Watched == PaintBox1)
      PaintBox1Paint();
    else
      PaintBox2Paint();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TTransformSettingForm::PaintBox1Paint() {
  if (!FRepaintReady) return;
  QPainter Painter(PaintBox1);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(QRect(0, 0, PaintBox1->width(), PaintBox1->height()), FWorkBitmap);
}

void TTransformSettingForm::PaintBox2Paint() {
  if (!FRepaintReady) return;
  QPainter Painter(PaintBox2);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(QRect(0, 0, PaintBox2->width(), PaintBox2->height()), FResultBitmap);
}
