// Direct view end to end, in the real control window and player window
// offscreen against the local peer's camera (an HLS stream of coloured
// bars): the captured frames painted in the cell, transformed and
// brightened by the camera's record, the counter and the cadence, the
// pictures of the player window, the menu and capture buttons, teardown
// while a frame is in flight, and the pipeline's steps on their own.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "app/CaptureUnit.h"
#include "players/TransformSettingFormUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/BackPlayerFormUnit.h"
#include "players/DirectViewUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

bool Near(const QColor& A, const QColor& B, int Tolerance = 60) {
  return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance &&
         qAbs(A.blue() - B.blue()) <= Tolerance;
}

// The colour at fraction (X, Y) of Picture.
QColor At(const QImage& Picture, double X, double Y) {
  if (Picture.isNull()) return QColor();
  return Picture.pixelColor(qBound(0, int(X * Picture.width()), Picture.width() - 1),
                            qBound(0, int(Y * Picture.height()), Picture.height() - 1));
}

// The stream's four bars (red, green, blue, yellow, each a quarter of the
// width over the top of the picture), as seen in a picture of the whole frame.
bool ShowsBars(const QImage& Picture) {
  const QList<QColor> Expected{Qt::red, Qt::green, Qt::blue, Qt::yellow};
  for (int Bar = 0; Bar < 4; ++Bar)
    if (!Near(At(Picture, (Bar * 80 + 40) / 320.0, 60 / 180.0), Expected[Bar])) return false;
  return true;
}

}  // namespace

class TestDirectView : public TPeerProgramFixture {
  Q_OBJECT

  QString Camera(const QString& Code = "cam00001") {
    return FPeer->CameraServiceUrl() + "/embed/" + Code;
  }
  // Player 4 in direct view with frames arriving.
  void DirectViewRunning() {
    TYoutubeCtrl* P = Player(4);
    if (P->DirectView() && P->DirectViewPipeline() && P->DirectViewPipeline()->FramesShown() > 0) return;
    if (P->VideoType() != TVideoType::bsRtsp) Load(4, Camera());
    if (!P->DirectView()) P->SwithDirectView();
    QVERIFY(P->DirectView());
    if (!QTest::qWaitFor([&] { return P->DirectViewPipeline()->FramesShown() > 2; }, 30000)) {
      // A stream now and then does not start in a full run: the program's
      // answer is a reload, done here once.
      P->LoadAndPlay(Camera());
    }
    QTRY_VERIFY_WITH_TIMEOUT(P->DirectViewPipeline() && P->DirectViewPipeline()->FramesShown() > 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(P->DirectViewPipeline()->RawBitmap()), 20000);
  }
  QImage PaintBoxPicture() { return Player(4)->PaintBox()->grab().toImage(); }
  // Waits for Count more frames to be painted.
  bool NextFrames(int Count) {
    TDirectView* View = Player(4)->DirectViewPipeline();
    const qint64 Target = View->FramesShown() + Count;
    return QTest::qWaitFor([&] { return View->FramesShown() >= Target; }, 10000);
  }

 private slots:
  // ------------------------------------------------------------- steps alone

  void contrastEffect_data() {
    QTest::addColumn<double>("Brightness");
    QTest::addColumn<int>("In");
    QTest::addColumn<int>("Out");
    QTest::newRow("mid grey stays") << 0.0 << 128 << 128;
    QTest::newRow("dark gets darker") << 0.0 << 64 << 32;
    QTest::newRow("light gets lighter") << 0.0 << 192 << 224;
    QTest::newRow("clamped at black") << 0.0 << 10 << 0;
    QTest::newRow("clamped at white") << 0.0 << 250 << 255;
    QTest::newRow("brightened") << 0.25 << 128 << 192;
    QTest::newRow("darkened") << -0.25 << 128 << 64;
    QTest::newRow("darkened to black") << -1.0 << 128 << 0;
  }
  void contrastEffect() {
    QFETCH(double, Brightness);
    QFETCH(int, In);
    QFETCH(int, Out);
    QImage Picture(4, 2, QImage::Format_ARGB32);
    Picture.fill(qRgba(In, In, In, 77));
    TContrastEffect Effect;
    Effect.Enabled = true;
    Effect.Brightness = Brightness;
    ApplyContrastEffect(Picture, Effect);
    const QRgb P = Picture.pixel(3, 1);
    QVERIFY2(qAbs(qRed(P) - Out) <= 1 && qAbs(qBlue(P) - Out) <= 1, qPrintable(QString::number(qRed(P))));
    QCOMPARE(qAlpha(P), 77);
    // Off: untouched.
    Effect.Enabled = false;
    QImage Same(2, 2, QImage::Format_ARGB32);
    Same.fill(qRgba(In, In, In, 255));
    ApplyContrastEffect(Same, Effect);
    QCOMPARE(qRed(Same.pixel(0, 0)), In);
  }

  void framePeriod_data() {
    QTest::addColumn<int>("Rate");
    QTest::addColumn<int>("Period");
    QTest::newRow("15") << 15 << 66;
    QTest::newRow("4") << 4 << 250;
    QTest::newRow("30") << 30 << 33;
    QTest::newRow("below the range") << 0 << 250;
    QTest::newRow("above the range") << 1000 << 33;
  }
  void framePeriod() {
    QFETCH(int, Rate);
    QFETCH(int, Period);
    QCOMPARE(FramePeriodMs(Rate), Period);
  }

  void processFrameScalesWholeWithoutASelection() {
    QImage Raw(1920, 1080, QImage::Format_RGB32);
    Raw.fill(Qt::red);
    QPainter(&Raw).fillRect(960, 0, 960, 1080, Qt::blue);
    TRtSpMeData Rec;
    InitRtSpMeData(&Rec, "cam00001");
    Rec.TransFormEnabled = true;  // but no selection yet
    const QImage Out = ProcessFrame(Raw, Rec, QSize(640, 360));
    QCOMPARE(Out.size(), QSize(640, 360));
    QVERIFY(Near(At(Out, 0.25, 0.5), Qt::red, 2));
    QVERIFY(Near(At(Out, 0.75, 0.5), Qt::blue, 2));
    // A selection of the band's right half fills the picture with blue.
    Rec.SelectionRect = QRectF(QPointF(960, 420), QPointF(1920, 1500));
    const QImage Cropped = ProcessFrame(Raw, Rec, QSize(640, 360));
    QVERIFY(Near(At(Cropped, 0.1, 0.5), Qt::blue, 10));
    QVERIFY(Near(At(Cropped, 0.9, 0.5), Qt::blue, 10));
    QVERIFY(ProcessFrame(QImage(), Rec, QSize(640, 360)).isNull());
  }

  void picturesAreSavedByExtension_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Format");
    QTest::newRow("png") << "a.png" << QByteArray("png");
    QTest::newRow("jpeg") << "a.jpg" << QByteArray("jpeg");
    QTest::newRow("bmp") << "a.BMP" << QByteArray("bmp");
    QTest::newRow("unknown extension: jpeg") << "a.xyz" << QByteArray("jpeg");
    QTest::newRow("no extension: jpeg") << "upload" << QByteArray("jpeg");
  }
  void picturesAreSavedByExtension() {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Format);
    QTemporaryDir Dir;
    QImage Picture(64, 36, QImage::Format_RGB32);
    Picture.fill(Qt::darkGreen);
    QVERIFY(SavePictureAtomic(Picture, Dir.filePath(Name)));
    QImageReader Reader(Dir.filePath(Name));
    Reader.setDecideFormatFromContent(true);
    QCOMPARE(Reader.format(), Format);
    QCOMPARE(Reader.read().size(), QSize(64, 36));
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{Name});  // nothing left behind
  }
  void aFailedSaveKeepsTheOldFile() {
    QTemporaryDir Dir;
    QImage Picture(8, 8, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    QVERIFY(!SavePictureAtomic(Picture, Dir.filePath("missing/a.png")));
    QVERIFY(!SavePictureAtomic(QImage(), Dir.filePath("a.png")));
    QVERIFY(!QFile::exists(Dir.filePath("a.png")));
  }

  void windowCaptureMode_data() {
    QTest::addColumn<int>("Keys");
    QTest::addColumn<int>("Buttons");
    QTest::addColumn<int>("Mode");
    QTest::newRow("shift and left: file") << int(Qt::ShiftModifier) << int(Qt::LeftButton) << 0;
    QTest::newRow("shift and right: file") << int(Qt::ShiftModifier) << int(Qt::RightButton) << 0;
    QTest::newRow("left: clipboard") << int(Qt::NoModifier) << int(Qt::LeftButton) << 1;
    QTest::newRow("control and left: clipboard") << int(Qt::ControlModifier) << int(Qt::LeftButton) << 1;
    QTest::newRow("right: nothing") << int(Qt::NoModifier) << int(Qt::RightButton) << -1;
    QTest::newRow("no press: nothing") << int(Qt::NoModifier) << int(Qt::NoButton) << -1;
  }
  void windowCaptureMode() {
    QFETCH(int, Keys);
    QFETCH(int, Buttons);
    QFETCH(int, Mode);
    QCOMPARE(WindowCaptureMode(Qt::KeyboardModifiers(Keys), Qt::MouseButtons(Buttons)), Mode);
  }

  // -------------------------------------------------------------- end to end

  void initTestCase() {
    MakePeer(false);
    if (QTest::currentTestFailed()) return;
    Start();
    QVERIFY(TransformHistory != nullptr);  // made once the player window shows
    QVERIFY(YoutubeVideoForm->isVisible());
  }
  void cleanupTestCase() { StopWithPeer(); }

  void switchingIsOnlyForCameras() {
    Player(1)->SwithDirectView();  // blank
    QVERIFY(!Player(1)->DirectView());
    Load(1, FPeer->Url("/files/poster.png"));  // a plain page
    Player(1)->SwithDirectView();
    QVERIFY(!Player(1)->DirectView());
    QVERIFY(Player(1)->PaintBox() == nullptr);
    Player(1)->Reset();
  }

  void aViewRunsOnItsInputsAlone() {
    // No player: a web view, a record and a cell are all a view works with,
    // and it tells of each frame it takes and shows.
    QWidget Cell;
    Cell.resize(320, 180);
    Cell.show();
    auto Browser = std::make_unique<TEdgeBrowser>(nullptr);
    Browser->NavigateToString("<html><body style='margin:0;background:#00ff00'></body></html>",
                              QUrl(FPeer->Url("/")));
    TRtSpMeData Rec;
    InitRtSpMeData(&Rec, Camera("cam00009"));
    TDirectViewInputs Inputs;
    Inputs.PlayerNo = 1;
    Inputs.Browser = Browser.get();
    Inputs.Rec = &Rec;
    Inputs.Cell = &Cell;
    Inputs.FrameRate = [] { return 30; };
    {
      TDirectView View(Inputs);
      QSignalSpy Taken(&View, &TDirectView::FrameTaken);
      QSignalSpy Shown(&View, &TDirectView::FrameShown);
      QCOMPARE(Browser->View()->window(), View.BackPlayerForm());
      QCOMPARE(Browser->View()->size(), QSize(1920, 1080));
      QCOMPARE(View.PaintBox()->parentWidget(), &Cell);
      QCOMPARE(View.PaintBox()->size(), Cell.size());
      View.StartCapture();
      QTRY_VERIFY_WITH_TIMEOUT(Near(At(View.CapturedBitmap(), 0.5, 0.5), Qt::green, 10), 20000);
      QCOMPARE(Shown.count(), View.FramesShown());
      QVERIFY(Taken.count() >= Shown.count());
      // The paint box follows its cell.
      Cell.resize(400, 200);
      QTRY_COMPARE(View.PaintBox()->size(), QSize(400, 200));
      // Without its web view it takes nothing and holds no slot.
      Browser.reset();
      QTest::qWait(300);
      const int TakenBefore = Taken.count();
      QTest::qWait(300);
      QCOMPARE(Taken.count(), TakenBefore);
      QVERIFY(DirectCaptureReady);
    }
    QVERIFY(DirectCaptureReady);
  }

  void theCellShowsTheCapturedFrames() {
    for (int N = 1; N <= 3; ++N) Player(N)->Reset();
    Options->General()->SetFrameRate(15);
    DirectViewRunning();
    TYoutubeCtrl* P = Player(4);
    QWidget* Cell = YoutubeVideoForm->GetBase(3);
    QCOMPARE(P->PaintBox()->parentWidget(), Cell);
    QTRY_COMPARE(P->PaintBox()->size(), Cell->size());
    QCOMPARE(Find<QTabWidget>("TabControl_4")->currentIndex(), 1);
    // The web view renders in the off-screen window, at full HD.
    TBackPlayerForm* Back = P->DirectViewPipeline()->BackPlayerForm();
    QVERIFY(Back->isVisible());
    // ...but never on the screen, where a window manager would move it into
    // sight and list it on the taskbar.
    QVERIFY(Back->windowHandle() == nullptr || !Back->windowHandle()->isVisible());
    QCOMPARE(P->WebBrowser()->View()->window(), Back);
    QCOMPARE(P->WebBrowser()->View()->size(), QSize(1920, 1080));
    QCOMPARE(P->DirectViewPipeline()->RawBitmap().size(), QSize(1920, 1080));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(PaintBoxPicture()), 10000);
    // The camera's record is the store's.
    QVERIFY(P->DirectViewRec() != nullptr);
    QCOMPARE(P->DirectViewRec(), TransformHistory->FindData(Camera()));
  }

  void consecutiveCapturesDiffer() {
    DirectViewRunning();
    TDirectView* View = Player(4)->DirectViewPipeline();
    QList<QImage> Raw;
    for (int I = 0; I < 12; ++I) {
      QVERIFY(NextFrames(1));
      Raw << View->RawBitmap();
      QTest::qWait(100);
    }
    int Changes = 0;
    for (int I = 1; I < Raw.size(); ++I) Changes += Raw[I] != Raw[I - 1];
    QVERIFY2(Changes >= Raw.size() / 2, qPrintable(QString::number(Changes)));
  }

  void theCounterCountsAtTheFrameRate_data() {
    QTest::addColumn<int>("Rate");
    QTest::addColumn<int>("Low");
    QTest::addColumn<int>("High");
    // One capture at the first 30 ms tick after each period (the tick
    // restarts after its own work): at most 4 per second at 4, at most 30
    // at 30; the bounds are loose on purpose.
    QTest::newRow("4") << 4 << 2 << 5;
    QTest::newRow("30") << 30 << 8 << 31;
  }
  void theCounterCountsAtTheFrameRate() {
    QFETCH(int, Rate);
    QFETCH(int, Low);
    QFETCH(int, High);
    DirectViewRunning();
    Options->General()->SetFrameRate(Rate);
    QLabel* Counter = Find<QLabel>("FrameCounter_4");
    QList<int> Shown;
    {
      // Read after the counter's own handler; calls still queued go with Guard.
      QObject Guard;
      connect(Player(4)->DirectViewPipeline()->FrameCountTimer(), &QTimer::timeout, &Guard,
              [&] { Shown << Counter->text().toInt(); }, Qt::QueuedConnection);
      QTRY_VERIFY_WITH_TIMEOUT(Shown.size() >= 4, 8000);
    }
    Shown.removeFirst();  // the second in which the rate changed
    std::sort(Shown.begin(), Shown.end());
    const int Median = Shown[Shown.size() / 2];
    QVERIFY2(Median >= Low && Median <= High, qPrintable(QDebug::toString(Shown)));
    Options->General()->SetFrameRate(15);
  }

  // Two players in direct view share the one capture slot about evenly.
  void playersShareTheCaptures() {
    DirectViewRunning();
    Options->General()->SetFrameRate(30);
    TYoutubeCtrl* Other = Player(3);
    Other->LoadAndPlay(Camera());
    QCOMPARE(Other->VideoType(), TVideoType::bsRtsp);
    Other->SwithDirectView();
    QVERIFY(Other->DirectView());
    const auto Playing = [&] { return ShowsBars(Other->DirectViewPipeline()->RawBitmap()); };
    if (!QTest::qWaitFor(Playing, 30000)) Other->LoadAndPlay(Camera());  // once, as DirectViewRunning does
    QTRY_VERIFY_WITH_TIMEOUT(Playing(), 30000);
    const qint64 Start3 = Other->DirectViewPipeline()->FramesShown();
    const qint64 Start4 = Player(4)->DirectViewPipeline()->FramesShown();
    QTest::qWait(3000);
    const qint64 Shown3 = Other->DirectViewPipeline()->FramesShown() - Start3;
    const qint64 Shown4 = Player(4)->DirectViewPipeline()->FramesShown() - Start4;
    QVERIFY2(Shown3 > 0 && Shown4 > 0 && qMin(Shown3, Shown4) * 3 >= qMax(Shown3, Shown4),
             qPrintable(QStringLiteral("%1 / %2").arg(Shown3).arg(Shown4)));
    Other->Reset();
    QVERIFY(!Other->DirectView());
    Options->General()->SetFrameRate(15);
  }

  void controlsFollowAndStoreTheCameraRecord() {
    DirectViewRunning();
    TYoutubeCtrl* P = Player(4);
    PRtSpMeData Rec = P->DirectViewRec();
    auto* Brightness = Find<QCheckBox>("BlurCheckBox_4");
    auto* Bar = Find<QSlider>("BlurTrackBar_4");
    auto* Transform = Find<QCheckBox>("TransFormCheckBox_4");

    // Brightness 1 with contrast: every channel of every bar at least 3/4.
    Bar->setValue(20);
    QCOMPARE(Bar->toolTip(), QStringLiteral("1.00"));
    QVERIFY(ShowsBars(PaintBoxPicture()));  // the effect is still off
    Brightness->setChecked(true);
    QVERIFY(Rec->ContrastEffectEnabled);
    QCOMPARE(Rec->ContrastEffectBrightness, 1.0f);
    const auto Bright = [&] {
      const QImage Shown = PaintBoxPicture();
      for (int Bar = 0; Bar < 4; ++Bar) {
        const QColor C = At(Shown, 0.125 + 0.25 * Bar, 0.33);
        if (qMin(C.red(), qMin(C.green(), C.blue())) < 180) return false;
      }
      return true;
    };
    QTRY_VERIFY(Bright());
    Bar->setValue(0);
    Brightness->setChecked(false);
    QTRY_VERIFY(ShowsBars(PaintBoxPicture()));

    // Without a selection the Transform box cannot be stored.
    Rec->SelectionRect = QRectF();
    Transform->setChecked(true);
    QVERIFY(!Transform->isChecked());
    QVERIFY(!Rec->TransFormEnabled);

    // With one (the band's left half: the red and green bars) it can, and
    // the cell shows the crop.
    Rec->SelectionRect = QRectF(QPointF(0, 420), QPointF(960, 1500));
    Transform->setChecked(true);
    QVERIFY(Rec->TransFormEnabled);
    QVERIFY(NextFrames(2));
    QTRY_VERIFY_WITH_TIMEOUT(Near(At(PaintBoxPicture(), 0.25, 0.33), Qt::red) &&
                                 Near(At(PaintBoxPicture(), 0.75, 0.33), Qt::green),
                             5000);

    // Auto levels on a picture with black and white in it changes little;
    // frames keep coming.
    Find<QCheckBox>("AutoLevelsCheckBox_4")->setChecked(true);
    QVERIFY(Rec->AutoLevelsEnabled);
    QVERIFY(NextFrames(3));
    Find<QCheckBox>("AutoLevelsCheckBox_4")->setChecked(false);
    Transform->setChecked(false);
    QVERIFY(!Rec->TransFormEnabled);
    QVERIFY(NextFrames(2));
    QTRY_VERIFY(ShowsBars(PaintBoxPicture()));

    // A switch off and on again starts from the stored values.
    Rec->ContrastEffectEnabled = true;
    Rec->ContrastEffectBrightness = -0.5f;
    P->SwithDirectView();
    QVERIFY(!P->DirectView());
    QCOMPARE(Find<QTabWidget>("TabControl_4")->currentIndex(), 0);
    QCOMPARE(P->WebBrowser()->View()->parentWidget(), YoutubeVideoForm->GetBase(3));
    P->SwithDirectView();
    QVERIFY(P->DirectView());
    QCOMPARE(P->DirectViewRec(), Rec);
    QVERIFY(Brightness->isChecked());
    QCOMPARE(Bar->value(), -10);
    QVERIFY(P->DirectViewPipeline()->ContrastEffect().Enabled);
    QCOMPARE(P->DirectViewPipeline()->ContrastEffect().Brightness, -0.5);
    Brightness->setChecked(false);
    Bar->setValue(0);
    DirectViewRunning();
  }

  void aClickOnTheCounterSavesTheNextRawFrame() {
    DirectViewRunning();
    const QString File = FDir->File("OriginalBitmap.png");
    QFile::remove(File);
    QTest::mouseClick(Find<QLabel>("FrameCounter_4"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(File), 5000);
    const QImage Saved(File);
    QCOMPARE(Saved.size(), QSize(1920, 1080));
    QVERIFY(ShowsBars(Saved));
  }

  void menuAndCaptureButtons() {
    DirectViewRunning();
    auto* Menu = Find<QMenu>("PopupMenu2");
    const auto Item = [&](const QString& Text) -> QAction* {
      for (QAction* A : Menu->actions())
        if (A->text() == Text) return A;
      return nullptr;
    };
    QVERIFY(Item("Screen shot") != nullptr);
    QCOMPARE(Menu->actions().first(), Item("Screen shot"));
    for (const auto& [N, Direct] : {std::pair{4, true}, std::pair{1, false}}) {
      Find<QToolButton>(QStringLiteral("MenuButton_%1").arg(N))->click();
      QTRY_VERIFY(Menu->isVisible());
      QCOMPARE(Item("Switch rendering mode")->isChecked(), Direct);
      QCOMPARE(Item("Crop and Rotate tool")->isEnabled(), Direct);
      Menu->hide();
    }

    // The capture button copies the painted cell.
    QGuiApplication::clipboard()->clear();
    Find<QToolButton>("CaptureButton_4")->click();
    QTRY_VERIFY(!QGuiApplication::clipboard()->image().isNull());
    QCOMPARE(QGuiApplication::clipboard()->image().size(), Player(4)->PaintBox()->size());
    QVERIFY(ShowsBars(QGuiApplication::clipboard()->image()));

    // The window-capture button: Shift saves the file and leaves the
    // clipboard alone; a left click copies the window.
    auto* Button = Find<QToolButton>("BtnWindowCapture");
    const QString File = FDir->File("Quorvane.png");
    QFile::remove(File);
    QGuiApplication::clipboard()->setText("kept");
    QTest::mouseClick(Button, Qt::LeftButton, Qt::ShiftModifier);
    QTRY_VERIFY(QFile::exists(File));
    QCOMPARE(QImage(File).size(), QSize(1280, 720));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QTest::mouseClick(Button, Qt::LeftButton);
    QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), QSize(1280, 720));
    // The player window's bottom-right quarter shows the camera.
    QVERIFY(ShowsBars(QGuiApplication::clipboard()->image().copy(640, 360, 640, 360)));
  }

  // The video menu opens the crop tool on the camera's poster; after
  // "Apply" the cell shows the frames cropped and turned as chosen, and the
  // Transform box says so.
  void theCropToolChangesWhatTheCellShows() {
    TTransformSettingForm Tool;
    OpenTransformTool = [&Tool](const QString& Poster, PRtSpMeData Rec) { Tool.Init(Poster, Rec); };
    const auto Unhook = qScopeGuard([] { OpenTransformTool = nullptr; });
    Options->General()->SetFrameRate(15);
    TYoutubeCtrl* P = Player(3);
    Load(3, Camera("cam00002"));
    P->SwithDirectView();
    QVERIFY(P->DirectView());
    QTRY_VERIFY_WITH_TIMEOUT(P->DirectViewPipeline()->FramesShown() > 2 &&
                                 ShowsBars(P->DirectViewPipeline()->RawBitmap()),
                             40000);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(P->PaintBox()->grab().toImage()), 10000);
    QVERIFY(!Find<QCheckBox>("TransFormCheckBox_3")->isChecked());

    QSignalSpy Opened(&Tool, &TTransformSettingForm::Opened);
    auto* Menu = Find<QMenu>("PopupMenu2");
    Find<QToolButton>("MenuButton_3")->click();
    QTRY_VERIFY(Menu->isVisible());
    for (QAction* A : Menu->actions())
      if (A->text() == QLatin1String("Crop and Rotate tool")) A->trigger();
    Menu->hide();
    QVERIFY(Opened.wait(15000));
    QVERIFY(Opened.first().first().toBool());
    QCOMPARE(Tool.OriginalRec(), P->DirectViewRec());
    // The poster (dark cyan) shows in the tool's band.
    QVERIFY(Near(Tool.ResultBitmap().pixelColor(320, 180), Qt::darkCyan));

    // A quarter turn with the default selection: the band stands upright in
    // the middle of the crop, the frame's top (the bars) on the right, its
    // left (red, green) above its right (blue, yellow).
    Tool.TrackBar1->setValue(180);
    QTest::mouseClick(Tool.Button1, Qt::LeftButton);
    QVERIFY(!Tool.isVisible());
    QCOMPARE(P->DirectViewRec()->Angle, 90.0f);
    QVERIFY(P->DirectViewRec()->TransFormEnabled);
    QTRY_VERIFY(Find<QCheckBox>("TransFormCheckBox_3")->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(Near(At(P->PaintBox()->grab().toImage(), 0.64, 0.25), Qt::green) &&
                                 Near(At(P->PaintBox()->grab().toImage(), 0.64, 0.75), Qt::blue),
                             10000);
    const QColor Outside = At(P->PaintBox()->grab().toImage(), 0.03, 0.5);
    QVERIFY2(Outside.red() < 60 && Outside.green() < 60 && Outside.blue() < 60, qPrintable(Outside.name()));
    // Stored at once.
    QVERIFY(ReadAll(FDir->File("Transform.dat")).contains("cam00002,90,"));

    P->Reset();
    QFile::remove(FDir->File("Transform.dat"));
  }

  void playerWindowPictures() {
    DirectViewRunning();
    int Uploads = 0;
    RequestUpload = [&] { ++Uploads; };
    Options->General()->SetWindowSize(1);
    Options->FTP()->SetSrcFilename("../Quorvane.jpg");  // only the name counts
    Options->FTP()->SetEnabled(false);
    PrepareWebBitmap(2);
    QImageReader Upload(FDir->File("Quorvane.jpg"));
    QCOMPARE(Upload.format(), QByteArray("jpeg"));
    QCOMPARE(Upload.read().size(), QSize(1920, 1080));
    QCOMPARE(Uploads, 0);
    Options->FTP()->SetEnabled(true);
    PrepareWebBitmap(2);
    QCOMPARE(Uploads, 1);

    // The clock box is drawn in the middle.
    Options->General()->SetWindowSize(0);
    Options->General()->SetShowLocalTime(false);
    PrepareWebBitmap(0);
    const QImage Without(FDir->File("Quorvane.png"));
    Options->General()->SetShowLocalTime(true);
    PrepareWebBitmap(0);
    const QImage With(FDir->File("Quorvane.png"));
    const QSize Clock = YoutubeVideoForm->ClockBox()->size();
    const QPoint Inside(640 - Clock.width() / 2 + 3, 360 - Clock.height() / 2 + 3);  // top-left, in player 1's cell
    QVERIFY(With.pixel(Inside) != Without.pixel(Inside));
    QCOMPARE(With.pixel(10, 10), Without.pixel(10, 10));
    Options->General()->SetShowLocalTime(false);
    Options->FTP()->SetEnabled(false);
    Options->FTP()->SetSrcFilename("Quorvane.jpg");
    RequestUpload = nullptr;
  }

  void thePeriodicSaveRunsEveryInterval_data() {
    QTest::addColumn<int>("Interval");
    QTest::addColumn<int>("MinGap");
    QTest::addColumn<int>("MaxGap");
    QTest::addColumn<int>("FirstBy");
    // The first save comes at once in a run, later when the last one is recent.
    QTest::newRow("2 s, the first at once") << 2 << 1900 << 4000 << 1500;
    QTest::newRow("0 s: once a second") << 0 << 900 << 2500 << 2500;
  }
  void thePeriodicSaveRunsEveryInterval() {
    QFETCH(int, Interval);
    QFETCH(int, MinGap);
    QFETCH(int, MaxGap);
    QFETCH(int, FirstBy);
    // In program time, which runs at twice its pace meanwhile (not faster:
    // player 4's camera plays on, and its watch counts its picture).
    QList<qint64> Saves;
    const qint64 From = Clock().NowMs();
    RequestUpload = [&] { Saves << Clock().NowMs() - From; };
    Options->FTP()->SetEnabled(true);
    Options->NonUI()->SetFTPInterval(Interval);
    Options->NonUI()->SetAutoSaveJpg(true);
    QVERIFY(WaitSkipping([&] { return Saves.size() >= 3; }, [] { return true; }, 10000, 100, 100));
    Options->NonUI()->SetAutoSaveJpg(false);
    Options->FTP()->SetEnabled(false);
    RequestUpload = nullptr;
    QVERIFY2(Saves[0] < FirstBy, qPrintable(QDebug::toString(Saves)));
    for (int I = 1; I < Saves.size(); ++I)
      QVERIFY2(Saves[I] - Saves[I - 1] >= MinGap && Saves[I] - Saves[I - 1] < MaxGap,
               qPrintable(QDebug::toString(Saves)));
  }

  void otherContentLeavesDirectView() {
    DirectViewRunning();
    TYoutubeCtrl* P = Player(4);
    // A camera without stored settings plays in the live web view.
    P->LoadAndPlay(Camera("zz999999"));
    QVERIFY(!P->DirectView());
    QVERIFY(P->PaintBox() == nullptr);
    DirectViewRunning();
    // A plain page is shown in the cell.
    Load(4, FPeer->Url("/files/poster.png"));
    QVERIFY(!P->DirectView());
    QCOMPARE(P->VideoType(), TVideoType::bsDirect);
    QCOMPARE(P->WebBrowser()->View()->parentWidget(), YoutubeVideoForm->GetBase(3));
    QVERIFY(DirectCaptureReady);
  }

  void teardownWhileAFrameIsInFlight_data() {
    QTest::addColumn<int>("Way");
    QTest::newRow("switch off") << 0;
    QTest::newRow("reset") << 1;
  }
  void teardownWhileAFrameIsInFlight() {
    QFETCH(int, Way);
    DirectViewRunning();
    TYoutubeCtrl* P = Player(4);
    // Right after a capture has handed its frame to the worker.
    bool Caught = false;
    {
      QObject Guard;
      connect(P->DirectViewPipeline()->FrameTimer(), &QTimer::timeout, &Guard, [&] {
        if (Caught || DirectCaptureReady) return;
        Caught = true;
        if (Way == 0)
          P->SwithDirectView();
        else
          P->Reset();
      }, Qt::QueuedConnection);
      QTRY_VERIFY_WITH_TIMEOUT(Caught, 10000);
    }
    QVERIFY(!P->DirectView());
    QVERIFY(P->PaintBox() == nullptr);
    QVERIFY(DirectCaptureReady);  // the slot is free for the others
    QTest::qWait(200);            // a result still on its way finds nothing
    // Direct view works again afterwards.
    if (P->VideoType() != TVideoType::bsRtsp) Load(4, Camera());
    DirectViewRunning();
  }

  void theStoreIsSavedAtClose() {
    DirectViewRunning();
    Player(4)->DirectViewRec()->SelectionRect = QRectF(QPointF(10, 420), QPointF(900, 1400));
    Stop();
    QVERIFY(TransformHistory == nullptr);
    QVERIFY(ReadAll(FDir->File("Transform.dat")).contains("cam00001,"));
  }
};

QUORVANE_TEST_MAIN(TestDirectView)
#include "tst_directview.moc"
