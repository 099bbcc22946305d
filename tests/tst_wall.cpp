// A wall of more than four cells: the layout grows and shrinks the players,
// the control window's rows and the play menu with it; rows steer their
// cells; kept layouts come back; tours go round; covered cells are frozen;
// nine cells play their cameras at once.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "CameraPicture.h"
#include "ProgramFixture.h"
#include "app/TourUnit.h"
#include "players/LayoutUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LayoutStoreUnit.h"
#include "sources/HttpClientUnit.h"

class TestWall : public TPeerProgramFixture {
  Q_OBJECT

  QString Camera() const { return FPeer->CameraServiceUrl() + "/embed/cam00001"; }
  void UseLayout(const QString& Name) {
    const TLayout* Layout = FindLayout(Name);
    QVERIFY(Layout != nullptr);
    FProgram->SetLayout(*Layout);
    QCOMPARE(FPlayers->Layout().Name, Name);
  }

 private slots:
  void initTestCase() {
    MakePeer(false);
    if (QTest::currentTestFailed()) return;
    // The peer makes its camera stream with ffmpeg on first use: once, here.
    (void)GetStreamFrom(FPeer->Url("/embed/cam00001"));
    QTRY_VERIFY_WITH_TIMEOUT(GetStreamFrom(FPeer->Url("/hls/cam00001/index.m3u8")).has_value(), 150000);
    Start();
  }
  void cleanupTestCase() { StopWithPeer(); }
  void cleanup() {
    if (FProgram) FProgram->SetLayout(DefaultLayout());
  }

  void theLayoutMakesAndFreesPlayers_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Count");
    QTest::newRow("1x1") << "1x1" << 1;
    QTest::newRow("2x3") << "2x3" << 6;
    QTest::newRow("3x3") << "3x3" << 9;
    QTest::newRow("1+7") << "1+7" << 8;
    QTest::newRow("4x4") << "4x4" << 16;
  }
  void theLayoutMakesAndFreesPlayers() {
    QFETCH(QString, Name);
    QFETCH(int, Count);
    UseLayout(Name);
    for (int N = 1; N <= MaxCells; ++N) {
      QCOMPARE(Player(N) != nullptr, N <= Count);
      QWidget* Cell = FPlayers->GetBase(N - 1);
      QCOMPARE(Cell != nullptr && Cell->isVisible(), N <= Count);
      if (N <= Count) QCOMPARE(Player(N)->WebBrowser()->View()->parentWidget(), Cell);
    }
    // Every cell is 16:9 (but for the line between cells).
    for (int N = 1; N <= Count; ++N) {
      const QSize Size = FPlayers->GetBase(N - 1)->size() + QSize(2, 2);
      const TLayoutCell& Spans = FindLayout(Name)->Cells[size_t(N - 1)];
      QVERIFY(qAbs(double(Size.width()) / Size.height() * Spans.RowSpan / Spans.ColumnSpan - 16.0 / 9) < 0.03);
    }
    // The control window: four panels, or a row per cell.
    const bool Rows = Count > 4;
    for (int N = 1; N <= MaxCells; ++N) {
      QWidget* Row = Find<QWidget>(QStringLiteral("PlayerRow_row%1").arg(N));
      QVERIFY(Row != nullptr);
      QCOMPARE(Row->isVisibleTo(FForm), Rows && N <= Count);
    }
    for (int N = 1; N <= 4; ++N)
      QCOMPARE(Find<QWidget>(QStringLiteral("PlayerPanel_%1").arg(N))->isVisibleTo(FForm), !Rows && N <= Count);
    QCOMPARE(Find<QMenu>("PopupMenu1")->actions().size(), Count);
  }

  // A row steers its player: what it loads plays there, the row shows the
  // address and a failure, and a click into it marks the cell.
  void aRowSteersItsCell() {
    UseLayout("3x3");
    auto* Box = Find<QLineEdit>("VideoID_row8");
    Box->setText(FPeer->CameraServiceUrl() + "/embed/novideo1");
    Find<QToolButton>("BtnVideoLoad_row8")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Player(8)->LoadFailure().isEmpty(), 20000);
    QVERIFY(Find<QLabel>("LoadFailure_row8")->text().startsWith(Player(8)->LoadFailure()));
    QVERIFY(FPlayers->FailureLabel(8)->isVisible());
    QTest::mouseClick(Box, Qt::LeftButton);
    QVERIFY(FPlayers->CellMark()->isVisible());
    QCOMPARE(FPlayers->CellMark()->geometry().size(), FPlayers->GetBase(7)->size());
    Player(8)->Reset();
    QVERIFY(Find<QLabel>("LoadFailure_row8")->text().isEmpty());
    // A click on a cell marks its row.
    QWidget* Cell5 = FPlayers->GetBase(4);
    QTest::mouseClick(Cell5, Qt::LeftButton, {}, Cell5->rect().center());
    QVERIFY(Find<QWidget>("PlayerRow_row5")->styleSheet().contains("border"));
    QVERIFY(!Find<QWidget>("PlayerRow_row8")->styleSheet().contains("border"));
  }

  // A wall kept under a name comes back with every cell's content and sound,
  // also after its cells were freed; the menu lists it.
  void aKeptLayoutComesBack() {
    UseLayout("2x3");
    const QString Own = FPeer->Url("/files/thumb480x360.png");
    Player(5)->Load({Camera(), TLoadOrigin::Menu});
    Player(6)->Load({Own, TLoadOrigin::Typed});
    Player(5)->SetVolume(30);
    Player(5)->ToggleMute();
    QVERIFY(FProgram->SaveLayoutAs("Harbour"));
    QVERIFY(QFile::exists(FDir->File("Layouts.dat")));
    QStringList Items;
    for (QAction* A : Find<QMenu>("LayoutsMenu")->actions()) Items << A->text();
    QVERIFY(Items.contains("Harbour"));
    UseLayout("2x2");
    QVERIFY(Player(5) == nullptr);
    QVERIFY(FProgram->RecallLayout("Harbour"));
    QCOMPARE(FPlayers->Layout().Name, QStringLiteral("2x3"));
    QCOMPARE(Player(5)->VideoUrl(), Camera());
    QCOMPARE(Player(5)->Volume(), 30);
    QVERIFY(Player(5)->Muted());
    QCOMPARE(Player(6)->VideoUrl(), Own);
    QVERIFY(Player(1)->VideoUrl().isEmpty());
    QVERIFY(!FProgram->RecallLayout("Nowhere"));
    QVERIFY(FProgram->LayoutStore()->Remove("Harbour"));
    for (int N = 1; N <= 6; ++N) Player(N)->Reset();
  }

  // A tour goes through its list a step at a time over every cell, leaves
  // a cell the user works in alone for a step, and skips a camera that fails.
  void aTourGoesThroughTheList() {
    Options->General()->SetTourSeconds(10);
    const auto Cam = [&](const QString& Code) { return FPeer->CameraServiceUrl() + "/embed/" + Code; };
    const QStringList List{Cam("livetour1"), Cam("livetour2"), Cam("livetour3"), Cam("livetour4"),
                           Cam("novideo1"),  Cam("livetour6"), Cam("livetour7"), Cam("livetour8")};
    FProgram->Tour()->Start(0, List);
    for (int N = 1; N <= 4; ++N) QCOMPARE(Player(N)->VideoUrl(), List[N - 1]);
    // The user pauses cell 2 just before the next step: it keeps its camera then.
    PassProgramTime(8000);
    Player(2)->Pause();
    PassProgramTime(2000);
    // Cell 1's next one fails and is skipped for the next not shown (cells 3
    // and 4 took the 6th and 7th).
    QTRY_COMPARE_WITH_TIMEOUT(Player(1)->VideoUrl(), List[7], 20000);
    QCOMPARE(Player(2)->VideoUrl(), List[1]);
    QCOMPARE(Player(3)->VideoUrl(), List[5]);
    QCOMPARE(Player(4)->VideoUrl(), List[6]);
    QTRY_VERIFY(QString::fromUtf8(ReadAll(FDir->File("Error.log"))).contains("novideo1 skipped"));
    // A quiet step later cell 2 tours again (the tour looks four times a second).
    QSignalSpy Steps(FProgram->Tour(), &TTour::Stepped);
    PassProgramTime(11000);
    QTest::qWait(300);
    QVERIFY(std::any_of(Steps.begin(), Steps.end(), [](const QList<QVariant>& Step) { return Step[0].toInt() == 2; }));
    FProgram->Tour()->Stop();
    for (int N = 1; N <= 4; ++N) Player(N)->Reset();
    Options->General()->SetTourSeconds(30);
  }

  // A cell behind a filled one decodes nothing (its page is frozen) and
  // plays on when it shows again.
  void aCoveredCellDecodesNothing() {
    for (int N = 1; N <= 2; ++N) Player(N)->Load({Camera(), TLoadOrigin::Menu});
    QVERIFY(WaitLooping([&] { return Player(1)->IsPlaying() && Player(2)->IsPlaying(); }, 30000));
    FPlayers->SetFilledCell(2);
    QTRY_VERIFY(Player(1)->WebBrowser()->Frozen());
    QVERIFY(!Player(2)->WebBrowser()->Frozen());
    FPlayers->SetFilledCell(0);
    QVERIFY(!Player(1)->WebBrowser()->Frozen());
    const QImage Before = Player(1)->WebBrowser()->Grab();
    QVERIFY(WaitLooping(
        [&] {
          const QImage Now = Player(1)->WebBrowser()->Grab();
          return Now != Before && ShowsBars(BarColours(Now));
        },
        15000));
    for (int N = 1; N <= 2; ++N) Player(N)->Reset();
  }

  // Nine cells play the camera at once, each with a moving picture.
  void nineCellsPlayAtOnce() {
    UseLayout("3x3");
    for (int N = 1; N <= 9; ++N) Player(N)->Load({Camera(), TLoadOrigin::Menu});
    const auto AllPlay = [&] {
      for (int N = 1; N <= 9; ++N)
        if (Player(N)->PlayerState() != TPlayerState::psPlaying) return false;
      return true;
    };
    // Started in the same moment, every page is heard from: no second load.
    QVERIFY(WaitLooping(AllPlay, 45000));
    std::array<QImage, 9> Before;
    for (int N = 1; N <= 9; ++N) Before[size_t(N - 1)] = Player(N)->WebBrowser()->Grab();
    QVERIFY(WaitLooping(
        [&] {
          for (int N = 1; N <= 9; ++N) {
            const QImage Now = Player(N)->WebBrowser()->Grab();
            if (Now == Before[size_t(N - 1)] || !ShowsBars(BarColours(Now))) return false;
          }
          return true;
        },
        20000));
    for (int N = 1; N <= 9; ++N) Player(N)->Reset();
  }
};

QUORVANE_TEST_MAIN(TestWall)
#include "tst_wall.moc"
