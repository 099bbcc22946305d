// The crop and rotate tool as the user meets it: a real window offscreen, the
// camera's poster from the local peer, the store's record it edits.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "LocalPeer.h"
#include "TestSupport.h"
#include "imaging/FrameTransformUnit.h"
#include "widgets/SelectionUnit.h"
#include "players/TransformSettingFormUnit.h"
#include "players/DirectViewUnit.h"
#include "stores/LogUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

const QColor PosterLeft(220, 30, 30);
const QColor PosterRight(30, 30, 220);

// A 16:9 poster whose left half is red and right half blue, so a turn shows
// which way it went.
QImage MakePoster() {
  QImage Poster(640, 360, QImage::Format_RGB32);
  Poster.fill(PosterRight);
  QPainter(&Poster).fillRect(0, 0, 320, 360, PosterLeft);
  return Poster;
}

bool Near(QColor A, QColor B, int Tolerance = 12) {
  return std::abs(A.red() - B.red()) <= Tolerance && std::abs(A.green() - B.green()) <= Tolerance &&
         std::abs(A.blue() - B.blue()) <= Tolerance;
}

QString Describe(QColor C) { return QStringLiteral("(%1,%2,%3)").arg(C.red()).arg(C.green()).arg(C.blue()); }

}  // namespace

class TTransformToolTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
  std::unique_ptr<TTransformSettingForm> FForm;
  TRtSpMeData FRec;

  QString PosterUrl() const { return FPeer->Url(QStringLiteral("/files/poster.png")); }

  // Opens the tool on FRec and waits until it says whether it showed.
  bool Open(const QString& Poster) {
    QSignalSpy Opened(FForm.get(), &TTransformSettingForm::Opened);
    FForm->Init(Poster, &FRec);
    if (!Opened.wait(15000)) return false;
    return Opened.first().first().toBool();
  }

  // The colour the user sees at a point of the left paint box.
  QColor Seen(QPoint InPaintBox) {
    const QImage Shot = FForm->grab().toImage();
    return Shot.pixelColor(FForm->PaintBox1->mapTo(FForm.get(), InPaintBox));
  }

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(Files));
    QVERIFY(MakePoster().save(Files + QStringLiteral("/poster.png")));
    QFile Broken(Files + QStringLiteral("/broken.png"));
    QVERIFY(Broken.open(QIODevice::WriteOnly));
    Broken.write("\x89PNG not really");
    Broken.close();
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
  }

  void init() {
    FForm = std::make_unique<TTransformSettingForm>();
    InitRtSpMeData(&FRec, QStringLiteral("https://rtsp.me/embed/cam00001/"));
  }
  void cleanup() { FForm.reset(); }

  void aCameraWithoutCropStartsWithTheCentredSelection() {
    QVERIFY(Open(PosterUrl()));
    QVERIFY(FForm->isVisible());
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Crop and Rotate tool"));
    QCOMPARE(FForm->Selection1->Bounds(), QRectF(160, 300, 640, 360));
    QCOMPARE(FForm->EditingRec().SelectionRect, QRectF(320, 600, 1280, 720));
    QCOMPARE(FForm->Edit1->text(), QStringLiteral("Left:320.0  Top:600.0  Width:1280  Height:720"));
    QVERIFY(FRec.SelectionRect.isEmpty());  // nothing written before "Apply"
  }

  // What the user sees on the left: the poster in its band, upright at 0,
  // turned clockwise at 90 (its left half on top), the selection lying over
  // the very pixels it crops.
  void thePosterLiesAsAFrameWill_data() {
    QTest::addColumn<float>("Angle");
    QTest::addColumn<QPoint>("Red");
    QTest::addColumn<QPoint>("Blue");
    QTest::addColumn<QPoint>("Empty");
    QTest::newRow("0") << 0.0f << QPoint(240, 480) << QPoint(720, 480) << QPoint(480, 100);
    QTest::newRow("90") << 90.0f << QPoint(480, 240) << QPoint(480, 720) << QPoint(100, 480);
  }
  void thePosterLiesAsAFrameWill() {
    QFETCH(float, Angle);
    QFETCH(QPoint, Red);
    QFETCH(QPoint, Blue);
    QFETCH(QPoint, Empty);
    FRec.Angle = Angle;
    QVERIFY(Open(PosterUrl()));
    QCOMPARE(FForm->RotatedSize(), QSize(1920, 1920));
    QCOMPARE(FForm->SpinBox1->value(), double(Angle));
    QVERIFY2(Near(Seen(Red), PosterLeft), qPrintable(Describe(Seen(Red))));
    QVERIFY2(Near(Seen(Blue), PosterRight), qPrintable(Describe(Seen(Blue))));
    QVERIFY2(Near(Seen(Empty), Qt::white), qPrintable(Describe(Seen(Empty))));

    // A selection over the red half only crops red: what is drawn under the
    // selection is what the preview shows.
    FForm->Selection1->SetBounds(Angle == 0 ? QRectF(40, 300, 320, 180) : QRectF(300, 100, 320, 180));
    emit FForm->Selection1->Changed();
    const QImage Preview = FForm->ResultBitmap();
    for (const QPoint P : {QPoint(2, 2), QPoint(637, 2), QPoint(2, 357), QPoint(637, 357), QPoint(320, 180)})
      QVERIFY2(Near(Preview.pixelColor(P), PosterLeft), qPrintable(Describe(Preview.pixelColor(P))));
  }

  // The preview is made by the direct view's own rendering: one poster
  // through both gives the same pixels.
  void thePreviewIsWhatDirectViewPaints_data() {
    QTest::addColumn<float>("Angle");
    QTest::addColumn<QRectF>("Selection");
    QTest::newRow("0") << 0.0f << QRectF(100, 500, 960, 540);
    QTest::newRow("12.5") << 12.5f << QRectF(400, 700, 1280, 720);
    QTest::newRow("90") << 90.0f << QRectF(700, 200, 640, 360);
    QTest::newRow("-45") << -45.0f << QRectF(900, 900, 1600, 900);
  }
  void thePreviewIsWhatDirectViewPaints() {
    QFETCH(float, Angle);
    QFETCH(QRectF, Selection);
    FRec.Angle = Angle;
    FRec.SelectionRect = Selection;
    FRec.TransFormEnabled = true;
    QVERIFY(Open(PosterUrl()));
    const QImage Direct = ProcessFrame(MakePoster(), FRec, QSize(640, 360))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(FForm->ResultBitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied), Direct);
  }

  // The two angle controls follow each other, each change rebuilding the
  // turned picture once.
  void trackBarAndSpinBoxGoTogether_data() {
    QTest::addColumn<bool>("ByTrackBar");
    QTest::newRow("track bar") << true;
    QTest::newRow("typed") << false;
  }
  void trackBarAndSpinBoxGoTogether() {
    QFETCH(bool, ByTrackBar);
    QVERIFY(Open(PosterUrl()));
    const int Before = FForm->RotationCount();
    if (ByTrackBar) {
      FForm->TrackBar1->setValue(25);
    } else {
      FForm->activateWindow();
      FForm->SpinBox1->setFocus();
      FForm->SpinBox1->selectAll();
      QTest::keyClicks(FForm->SpinBox1, QLocale().toString(12.5, 'f', 1));
      QTest::keyClick(FForm->SpinBox1, Qt::Key_Return);
    }
    QCOMPARE(FForm->SpinBox1->value(), 12.5);
    QCOMPARE(FForm->TrackBar1->value(), 25);
    QCOMPARE(FForm->EditingRec().Angle, 12.5f);
    QCOMPARE(FForm->RotatedSize(), RotatedWorkSize(12.5f));
    QCOMPARE(FForm->RotationCount(), Before + 1);
    QCOMPARE(FRec.Angle, 0.0f);
  }

  // "Apply" writes the angle and the crop into the record and switches it
  // on; "Cancel" and closing leave it as it was, and the next opening starts
  // from the stored record.
  void applyWritesCancelAndCloseDoNot_data() {
    QTest::addColumn<QString>("How");
    QTest::newRow("apply") << QStringLiteral("apply");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    QTest::newRow("close") << QStringLiteral("close");
  }
  void applyWritesCancelAndCloseDoNot() {
    QFETCH(QString, How);
    FRec.Angle = 10;
    FRec.SelectionRect = QRectF(300, 580, 1280, 720);
    FRec.AutoLevelsEnabled = false;
    const TRtSpMeData Stored = FRec;
    QVERIFY(Open(PosterUrl()));
    FForm->TrackBar1->setValue(-60);
    FForm->Selection1->SetBounds(QRectF(100, 200, 320, 180));
    emit FForm->Selection1->Changed();
    const QRectF Edited = FForm->EditingRec().SelectionRect;
    // Meanwhile the player's controls change another field of the record.
    FRec.AutoLevelsEnabled = true;

    if (How == QLatin1String("apply"))
      QTest::mouseClick(FForm->Button1, Qt::LeftButton);
    else if (How == QLatin1String("cancel"))
      QTest::mouseClick(FForm->Button2, Qt::LeftButton);
    else
      FForm->close();
    QVERIFY(!FForm->isVisible());

    QVERIFY(FRec.AutoLevelsEnabled);
    if (How == QLatin1String("apply")) {
      QCOMPARE(FRec.Angle, -30.0f);
      QCOMPARE(FRec.SelectionRect, Edited);
      QVERIFY(FRec.TransFormEnabled);
    } else {
      QCOMPARE(FRec.Angle, Stored.Angle);
      QCOMPARE(FRec.SelectionRect, Stored.SelectionRect);
      QCOMPARE(FRec.TransFormEnabled, Stored.TransFormEnabled);
    }
    // Opened again, the tool starts from the record as it now is.
    QVERIFY(Open(PosterUrl()));
    QCOMPARE(FForm->SpinBox1->value(), double(FRec.Angle));
    QCOMPARE(FForm->EditingRec().SelectionRect, FRec.SelectionRect);
  }

  // The user's drags: a grip resizes keeping 16:9 and stops at 180 units;
  // the middle moves the selection, which stays on the picture.
  void theSelectionKeepsItsShapeAndSize() {
    QVERIFY(Open(PosterUrl()));
    TSelection* S = FForm->Selection1;
    const auto Drag = [&](QPointF From, QPointF To) {
      const QPoint A = S->mapFromParent(From.toPoint());
      const QPoint B = S->mapFromParent(To.toPoint());
      QTest::mousePress(S, Qt::LeftButton, {}, A);
      QTest::mouseMove(S, (A + B) / 2);
      QTest::mouseMove(S, S->mapFromParent(To.toPoint()));
      QTest::mouseRelease(S, Qt::LeftButton, {}, S->mapFromParent(To.toPoint()));
    };
    // Shrunk far past the minimum by the bottom-right grip.
    Drag(S->Bounds().bottomRight(), QPointF(170, 310));
    QCOMPARE(S->Bounds().topLeft(), QPointF(160, 300));
    QCOMPARE(S->Bounds().height(), 180.0);
    QCOMPARE(S->Bounds().width(), 320.0);
    QCOMPARE(FForm->EditingRec().SelectionRect, QRectF(320, 600, 640, 360));
    // Grown by the top-left grip: the bottom-right corner stays, 16:9 kept.
    Drag(S->Bounds().topLeft(), QPointF(0, 200));
    QCOMPARE(S->Bounds().bottomRight(), QPointF(480, 480));
    QVERIFY2(qFuzzyCompare(S->Bounds().width() / S->Bounds().height(), 16.0 / 9),
             qPrintable(QStringLiteral("%1 x %2").arg(S->Bounds().width()).arg(S->Bounds().height())));
    QCOMPARE(S->Bounds().width(), 480.0);
    // Moved far off to the right: it stops at the paint box's edge.
    const QRectF Before = S->Bounds();
    Drag(Before.center(), Before.center() + QPointF(5000, 0));
    QCOMPARE(S->Bounds().right(), 960.0);
    QCOMPARE(S->Bounds().top(), Before.top());
    QCOMPARE(FForm->EditingRec().SelectionRect.right(), 1920.0);
  }

  // No poster: the message, and the tool stays closed; a poster that does
  // not decode opens the tool with empty pictures.
  void aMissingPosterIsSaid_data() {
    QTest::addColumn<QString>("Path");
    QTest::addColumn<bool>("Shown");
    QTest::newRow("no address") << QString() << false;
    QTest::newRow("not found") << QStringLiteral("/files/nothing.png") << false;
    QTest::newRow("not a picture") << QStringLiteral("/files/broken.png") << true;
  }
  void aMissingPosterIsSaid() {
    QFETCH(QString, Path);
    QFETCH(bool, Shown);
    QCOMPARE(Open(Path.isEmpty() ? QString() : FPeer->Url(Path)), Shown);
    QCOMPARE(FForm->isVisible(), Shown);
    auto* Message = FForm->findChild<QMessageBox*>(QStringLiteral("NoPosterMessage"));
    QCOMPARE(Message != nullptr && Message->isVisible(), !Shown);
    if (Message != nullptr) {
      QCOMPARE(Message->text(), QStringLiteral("no poster image"));
      Message->close();
    }
    if (Shown) {
      QVERIFY(Near(Seen(QPoint(480, 480)), Qt::white));
      QCOMPARE(FForm->ResultBitmap().pixelColor(320, 180).alpha(), 0);
    }
  }

  // Opened for another camera while showing one: the window goes until the
  // new poster has come; without one it stays closed and neither record
  // changes. A stored angle the controls cannot show is edited as shown.
  void anotherCameraReplacesTheOpenOne() {
    FRec.Angle = 10;
    QVERIFY(Open(PosterUrl()));
    TRtSpMeData Other;
    InitRtSpMeData(&Other, QStringLiteral("https://rtsp.me/embed/cam00002/"));
    Other.Angle = 12.34f;
    const TRtSpMeData Before = Other;
    {
      QSignalSpy Opened(FForm.get(), &TTransformSettingForm::Opened);
      FForm->Init(FPeer->Url(QStringLiteral("/files/nothing.png")), &Other);
      QVERIFY(!FForm->isVisible());
      QVERIFY(Opened.wait(15000));
      QVERIFY(!Opened.first().first().toBool());
    }
    QVERIFY(!FForm->isVisible());
    QTest::mouseClick(FForm->Button1, Qt::LeftButton);  // a stray "Apply"
    QCOMPARE(Other.Angle, Before.Angle);
    QVERIFY(!Other.TransFormEnabled);
    QCOMPARE(FRec.Angle, 10.0f);
    if (auto* Message = FForm->findChild<QMessageBox*>(QStringLiteral("NoPosterMessage"))) Message->close();

    QVERIFY(Open(PosterUrl()));  // FRec again, then Other with its poster
    QSignalSpy Opened(FForm.get(), &TTransformSettingForm::Opened);
    FForm->Init(PosterUrl(), &Other);
    QVERIFY(!FForm->isVisible());
    QVERIFY(Opened.wait(15000));
    QCOMPARE(FForm->SpinBox1->value(), 12.3);
    QCOMPARE(FForm->EditingRec().Angle, 12.3f);
  }

  // The download does not hold the window: while a slow poster comes in,
  // events run; a newer camera's poster wins over an older download.
  void aSlowPosterNeitherBlocksNorWins() {
    TRtSpMeData Other;
    InitRtSpMeData(&Other, QStringLiteral("https://rtsp.me/embed/cam00002/"));
    Other.Angle = 33;
    QSignalSpy Opened(FForm.get(), &TTransformSettingForm::Opened);
    QElapsedTimer Clock;
    Clock.start();
    FForm->Init(FPeer->Url(QStringLiteral("/trickle/200/20")), &Other);
    QVERIFY(Clock.elapsed() < 1000);
    FForm->Init(PosterUrl(), &FRec);
    QVERIFY(Opened.wait(15000));
    QVERIFY(Opened.first().first().toBool());
    QCOMPARE(FForm->OriginalRec(), &FRec);
    QCOMPARE(FForm->SpinBox1->value(), 0.0);
    // The slow one ends later and changes nothing.
    QTest::qWait(4500);
    QCOMPARE(Opened.count(), 1);
    QCOMPARE(FForm->OriginalRec(), &FRec);
  }
};

QTEST_MAIN(TTransformToolTest)
#include "tst_transformtool.moc"
