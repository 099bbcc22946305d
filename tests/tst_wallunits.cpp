// The wall's plain rules: the layouts' table and where it puts the cells,
// and how the wall spreads the reloads its players make by themselves.

#include <QtTest>
#include <algorithm>

#include "players/LayoutUnit.h"
#include "players/RecoveryUnit.h"
#include "players/ReloadPacerUnit.h"

class TestWallUnits : public QObject {
  Q_OBJECT

 private slots:
  void everyLayoutPlacesItsCells_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Count");
    QTest::addColumn<QSize>("Area");
    const QList<QSize> Areas{QSize(1280, 720), QSize(1920, 1080), QSize(1000, 700), QSize(1600, 500)};
    const QList<QPair<QString, int>> Expected{{"1x1", 1},  {"2x2", 4}, {"2x3", 6}, {"3x3", 9},
                                              {"4x4", 16}, {"1+5", 6}, {"1+7", 8}};
    for (const auto& [Name, Count] : Expected)
      for (const QSize& Area : Areas)
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2x%3").arg(Name).arg(Area.width()).arg(Area.height())))
            << Name << Count << Area;
  }
  void everyLayoutPlacesItsCells() {
    QFETCH(QString, Name);
    QFETCH(int, Count);
    QFETCH(QSize, Area);
    const TLayout* Layout = FindLayout(Name);
    QVERIFY(Layout != nullptr);
    QCOMPARE(Layout->Count(), Count);
    QVERIFY(Count <= MaxCells);
    const std::vector<QRect> Rects = CellRects(*Layout, Area);
    QCOMPARE(int(Rects.size()), Count);
    const QRect Whole(QPoint(0, 0), Area);
    for (size_t I = 0; I < Rects.size(); ++I) {
      const QRect& R = Rects[I];
      QVERIFY2(Whole.contains(R), qPrintable(QStringLiteral("cell %1 outside").arg(I + 1)));
      // 16:9 but for the line's pixels, also for a span.
      const TLayoutCell& Cell = Layout->Cells[I];
      const double Ratio = (R.width() + 2.0) / (R.height() + 2.0) * Cell.RowSpan / Cell.ColumnSpan;
      QVERIFY2(qAbs(Ratio - 16.0 / 9) < 0.03, qPrintable(QStringLiteral("cell %1 ratio %2").arg(I + 1).arg(Ratio)));
      for (size_t J = I + 1; J < Rects.size(); ++J)
        QVERIFY2(!R.intersects(Rects[J]), qPrintable(QStringLiteral("cells %1 and %2 overlap").arg(I + 1).arg(J + 1)));
    }
    // The grid fills the area in one direction.
    QRect Bounds;
    for (const QRect& R : Rects) Bounds |= R;
    QVERIFY(Bounds.width() >= Area.width() - 2 || Bounds.height() >= Area.height() - 2);
  }

  // The default wall is the 2 x 2 of a 1280 x 720 window with a 2-pixel line
  // between cells, as the window always drew it.
  void theDefaultWallIsTwoByTwo() {
    QCOMPARE(DefaultLayout().Name, QStringLiteral("2x2"));
    const std::vector<QRect> Rects = CellRects(DefaultLayout(), QSize(1280, 720));
    QCOMPARE(Rects[0], QRect(0, 0, 639, 359));
    QCOMPARE(Rects[1], QRect(641, 0, 639, 359));
    QCOMPARE(Rects[2], QRect(0, 361, 639, 359));
    QCOMPARE(Rects[3], QRect(641, 361, 639, 359));
  }

  void oneLargeCellAmongSmallOnes() {
    const std::vector<QRect> Rects = CellRects(*FindLayout("1+7"), QSize(1280, 720));
    QCOMPARE(Rects[0].topLeft(), QPoint(0, 0));
    QVERIFY(qAbs(Rects[0].width() - 3 * Rects[1].width()) <= 4);
  }

  void namesAreLookedUpLoosely() {
    QVERIFY(FindLayout(" 3X3 ") == FindLayout("3x3"));
    QVERIFY(FindLayout("5x5") == nullptr);
    QVERIFY(FindLayout("") == nullptr);
    QVERIFY(CellRects(DefaultLayout(), QSize()).at(0).isEmpty());
  }

  // Cells that all ask at once (an outage they share has ended) are spread:
  // never more than three start within three seconds, each a little late at
  // random, and a wall that asks now and then waits only its jitter.
  void reloadsAreSpread_data() {
    QTest::addColumn<int>("Cells");
    QTest::addColumn<qint64>("Jitter");
    QTest::newRow("16 cells, no jitter") << 16 << qint64(0);
    QTest::newRow("16 cells") << 16 << qint64(1000);
    QTest::newRow("3 cells") << 3 << qint64(1000);
  }
  void reloadsAreSpread() {
    QFETCH(int, Cells);
    QFETCH(qint64, Jitter);
    qint64 Seed = 7;
    TReloadPacer Pacer(3, 3000, Jitter, [&Seed](qint64 N) { return (Seed = (Seed * 1103515245 + 12345) % 65536) % (N + 1); });
    std::vector<qint64> Starts;
    for (int I = 0; I < Cells; ++I) Starts.push_back(100000 + Pacer.Wait(100000));
    std::sort(Starts.begin(), Starts.end());
    for (size_t I = 3; I < Starts.size(); ++I) QVERIFY2(Starts[I] - Starts[I - 3] >= 3000, qPrintable(QString::number(I)));
    for (qint64 Start : Starts) QVERIFY(Start >= 100000);
    // All of them within their share of windows, not later.
    QVERIFY(Starts.back() - 100000 <= (Cells + 2) / 3 * 3000 + Jitter);
    // Long after, one alone waits no more than its jitter.
    QVERIFY(Pacer.Wait(200000) <= Jitter);
  }

  // A picture out of sight (the window hidden, the cell behind a filled one)
  // shows no new frames: the time it is out of sight is skipped, so it is
  // no stall, and the stall limit counts from when it shows again.
  void timeOutOfSightIsNoStall() {
    TStreamRecovery Rules;
    Rules.Loaded(0);
    Rules.State(0, TPlayerState::psPlaying);
    Rules.Progress(1000, 1);
    QVERIFY(!Rules.ReloadDue(2000, 6));
    // A minute hidden, a tick a second, no progress.
    for (qint64 Now = 3000; Now <= 63000; Now += 1000) {
      Rules.Skip(1000);
      QVERIFY2(!Rules.ReloadDue(Now, 6), qPrintable(QString::number(Now)));
    }
    // Shown again: no picture for 6 s from here is a stall.
    QVERIFY(!Rules.ReloadDue(66000, 6));
    bool Stalled = false;
    QVERIFY(Rules.ReloadDue(70000, 6, &Stalled));
    QVERIFY(Stalled);
  }
};

QTEST_GUILESS_MAIN(TestWallUnits)
#include "tst_wallunits.moc"
