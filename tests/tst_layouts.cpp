// The store of saved layouts over its file: what goes in comes back, the
// file's bytes, what a damaged file keeps, the bounds, and the old file
// kept when a write fails.

#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>

#include "TestSupport.h"
#include "stores/LayoutStoreUnit.h"

namespace {

// The UTF-8 byte order mark. theFileOnDisk expects it at the head of the file the store writes,
// while several rows of damagedFiles load files without it.
const QByteArray Bom("\xEF\xBB\xBF");

// Counts "Context:" over the whole log, so an entry counts once however long its message is. Two
// entries under the same context give 2, which is how the tests tell "logged once" from "logged
// per line".
int ErrorLines(const TTestAppDir& Dir, const QString& Context) {
  return int(QString::fromUtf8(ReadAll(Dir.File(QStringLiteral("Error.log")))).count(Context + QLatin1Char(':')));
}

// The store's layouts as "Name=Layout[cell,cell]", a cell being its volume,
// M when muted, D with direct view, a blank and its address.
QString Describe(const TLayoutStore& Store) {
  QStringList Layouts;
  for (const QString& Name : Store.Names()) {
    const TSavedLayout L = Store.Find(Name).value_or(TSavedLayout());
    QStringList Cells;
    // The address goes in last. Chained arg() calls replace markers found in text already put in,
    // so an address holding "%4" would be spoilt if a later arg() followed it.
    for (const TSavedCell& C : L.Cells)
      Cells << QStringLiteral("%1%2%3 %4")
                   .arg(C.Volume)
                   .arg(C.Muted ? "M" : "")
                   .arg(C.DirectView ? "D" : "")
                   .arg(C.Address);
    Layouts << L.Name + "=" + L.Layout + "[" + Cells.join(",") + "]";
  }
  return Layouts.join(";");
}

// A layout whose cells show Addresses at volume 50.
TSavedLayout Wall(const QString& Name, const QStringList& Addresses = {}, const QString& Layout = "2x2") {
  // Without Addresses the layout has no cells at all, which the store takes: it is then written as
  // its layout line alone.
  TSavedLayout L{Name, Layout, {}};
  for (const QString& A : Addresses) L.Cells.push_back({A, 50, false, false});
  return L;
}

// While it lives, no file of the process can grow beyond Bytes: a write
// past it fails (EFBIG) instead of raising SIGXFSZ.
class TFileSizeLimit {
 public:
  // The limit holds for the whole process, Error.log included, so Bytes must leave room for the
  // other files written while it lives.
  explicit TFileSizeLimit(rlim_t Bytes) {
    getrlimit(RLIMIT_FSIZE, &FSaved);
    // The signal has to be ignored before the limit drops, since the default action of SIGXFSZ
    // ends the process.
    FHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise the
    // soft one again without privileges.
    rlimit Limit = FSaved;
    Limit.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &Limit);
  }
  ~TFileSizeLimit() {
    // The reverse of the constructor's order: the limit is lifted while the signal is still
    // ignored, then the old handler returns.
    setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FHandler);
  }
  // A copy would restore the limit a second time, perhaps while the other object still relies on
  // it.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FSaved{};
  void (*FHandler)(int) = SIG_DFL;
};

}  // namespace

// Qt Test runs init and cleanup around each test function and around each row of a data-driven
// one, so no row sees the files of another. The stores are locals of their tests and end before
// cleanup, which matters because a store's end may still write its file.
class TestLayouts : public QObject {
  Q_OBJECT

 private slots:
  // The new directory must be there before a test builds a store, as the store loads its file
  // while it is constructed.
  void init() { FDir.emplace(); }
  void cleanup() { FDir.reset(); }

  // Odd names and addresses come back exactly, one line per layout and per
  // cell, beside a neighbour they leave alone.
  void roundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "Evening"
                           << "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    QTest::newRow("tabs") << "a\tb\t"
                          << "https://cams.example/?q=\t1";
    QTest::newRow("line breaks") << "two\nlines\r\n"
                                 << "https://cams.example/\r\nHost: other\r";
    // The backslashes here are part of the text. Loading must not turn the "\n" in "C:\new\t" into
    // a line break or its "\t" into a tab.
    QTest::newRow("escapes written out") << "C:\\new\\t"
                                         << "https://cams.example/\\n\\\\r";
    // A closing backslash written singly would join the separator or line end after it, so this
    // row fails unless backslashes are escaped too.
    QTest::newRow("a backslash at the end") << "end\\"
                                            << "\\";
    QTest::newRow("non-ASCII") << "港の夜 ✓"
                               << "https://例え.テスト/パス?😀=ü";
    QTest::newRow("an empty address") << "empty"
                                      << "";
    QTest::newRow("blanks at the ends") << "  spaced  "
                                        << " https://cams.example/ ";
    // The bounds count characters of the text itself, not its bytes or its escaped form: the name
    // takes three bytes a character in UTF-8, and each backslash of the address is escaped in the
    // file.
    QTest::newRow("at the bounds") << QString(MaxLayoutNameLength, QChar(u'名'))
                                   << QString(MaxCellAddressLength, QLatin1Char('\\'));
  }
  void roundTrip() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    // The middle cell is left at its defaults. It still has to keep its place, or the third
    // address would come back as the second cell.
    const TSavedLayout Odd{
        name, "3x3", {{address, 0, true, true}, {}, {"https://second.example/live.m3u8", 100, false, true}}};
    const TSavedLayout Other = Wall("Other", {"https://other.example/"}, "1+5");
    {
      TLayoutStore Store;
      QVERIFY(Store.Put(Other));
      QVERIFY(Store.Put(Odd));
    }
    // Two layout lines, three cells of Odd and one of Other. A line break inside a name or address
    // must be escaped, otherwise the "line breaks" row would find more than 6.
    QCOMPARE(QString::fromUtf8(ReadAll(FDir->File("Layouts.dat"))).count("\r\n"), 2 + 3 + 1);
    TLayoutStore Loaded;
    QCOMPARE(Loaded.DroppedLines(), 0);
    // The order is that of the Put calls, not alphabetical: Other was put first.
    QCOMPARE(Loaded.Names(), (QStringList{"Other", name}));
    QVERIFY(Loaded.Find(name) == Odd);
    QVERIFY(Loaded.Find("Other") == Other);
    QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Load"), 0);
  }

  // The bytes on disk after each change: BOM, CR LF, tabs; a replaced layout
  // keeps its place, a renamed one too; with none left only the BOM stays.
  void theFileOnDisk() {
    const QString Path = FDir->File("Layouts.dat");
    TLayoutStore Store;
    QSignalSpy Changed(&Store, &TLayoutStore::Changed);
    TSavedLayout Harbour{"Harbour",
                         "2x2",
                         {{"https://rtsp.me/embed/abcd1234/", 50, false, true},
                          {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", 0, true, false}}};
    QVERIFY(Store.Put(Harbour));
    QVERIFY(Store.Put(Wall("Lobby", {}, "1+7")));
    // Put with a name already held replaces that layout. Harbour stays ahead of Lobby in the bytes
    // below, and its cells are numbered from 1.
    Harbour.Cells[1].Volume = 35;
    QVERIFY(Store.Put(Harbour));
    QCOMPARE(ReadAll(Path), Bom +
                                "layout\tHarbour\t2x2\r\n"
                                "cell\t1\t50\tfalse\ttrue\thttps://rtsp.me/embed/abcd1234/\r\n"
                                "cell\t2\t35\ttrue\tfalse\thttps://www.youtube.com/watch?v=dQw4w9WgXcQ\r\n"
                                "layout\tLobby\t1+7\r\n");
    // The tab in the new name must reach the file as backslash and t, since a bare tab would split
    // the name into two fields.
    QVERIFY(Store.Rename("Harbour", "Port\tside"));
    QVERIFY(Store.Remove("Lobby"));
    QCOMPARE(ReadAll(Path), Bom +
                                "layout\tPort\\tside\t2x2\r\n"
                                "cell\t1\t50\tfalse\ttrue\thttps://rtsp.me/embed/abcd1234/\r\n"
                                "cell\t2\t35\ttrue\tfalse\thttps://www.youtube.com/watch?v=dQw4w9WgXcQ\r\n");
    QVERIFY(Store.Remove("Port\tside"));
    QCOMPARE(ReadAll(Path), Bom);
    // Three puts, one rename and two removes, each announced once.
    QCOMPARE(Changed.count(), 6);
    // Listing hidden files too shows that the saves left no temporary file, and the missing
    // Error.log that nothing was logged.
    QCOMPARE(QDir(FDir->Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Layouts.dat"});
  }

  // A damaged file keeps every layout and cell it can read; the rest is
  // counted and logged once, naming the file.
  void damagedFiles_data() {
    // The column "kept" is in the form Describe gives. The column "dropped" counts lines, so a
    // layout that is refused adds one for itself and one for each of its cells.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("dropped");
    const QByteArray A = "layout\tA\t2x2\r\ncell\t1\t50\tfalse\tfalse\thttps://a.example/\r\n";
    const QString KeptA = "A=2x2[50 https://a.example/]";
    // B follows the damage in several rows, to show that reading goes on after it.
    const QByteArray B = "layout\tB\t1x1\r\ncell\t1\t20\ttrue\ttrue\thttps://b.example/\r\n";
    const QString KeptB = "B=1x1[20MD https://b.example/]";
    QTest::newRow("sound") << Bom + A + B << KeptA + ";" + KeptB << 0;
    // LF, CR LF and a lone CR each end a line, and empty lines are passed over without being
    // counted.
    QTest::newRow("no BOM, LF, CR, empty lines")
        << QByteArray(A).replace("\r\n", "\n") + "\n\r\n" + QByteArray(B).replace("\r\n", "\r") << KeptA + ";" + KeptB
        << 0;
    // This last line has all six fields, yet its address is cut short. What gives it away is the
    // missing line end, so an unterminated last line is dropped.
    QTest::newRow("cut off in a cell") << Bom + A + "cell\t2\t40\tfalse\tfalse\thttps://a.exa" << KeptA << 1;
    QTest::newRow("cut off in a layout line") << Bom + A + "layout\tB" << KeptA << 1;
    // QByteArrayLiteral keeps the zero byte, where a plain string would end at it. The six are the
    // two lines of junk, a layout line without its layout, a cell without an address, a keyword in
    // capitals and a cell with a field too many.
    QTest::newRow("garbage lines") << Bom + QByteArrayLiteral("\x01\xFF\xFE\x00junk\r\nhello world\r\n") + A +
                                          "layout\tonly two\r\ncell\t2\t50\tfalse\tfalse\r\nLAYOUT\tC\t2x2\r\n"
                                          "cell\t2\t50\tfalse\tfalse\tx\textra\r\n" +
                                          B
                                   << KeptA + ";" + KeptB << 6;
    QTest::newRow("a cell before any layout") << "cell\t1\t50\tfalse\tfalse\thttps://x.example/\r\n" + A << KeptA << 1;
    QTest::newRow("a dropped layout takes its cells")
        << A + "layout\t\t2x2\r\n" + "cell\t1\t50\tfalse\tfalse\tx\r\n" + "cell\t2\t50\tfalse\tfalse\ty\r\n" + B
        << KeptA + ";" + KeptB << 3;
    // Ten lines fail: cells 0, 17 and "one"; volumes 101, -1, +5, 5O and an empty one; and the
    // Booleans "yes" and "True". None of them occupies cell 1. Only cell 3 is read, and the two
    // before it are filled with default cells, shown as "50 ".
    QTest::newRow("numbers and Booleans out of range")
        << QByteArray(
               "layout\tN\t3x3\r\ncell\t0\t50\tfalse\tfalse\tc0\r\ncell\t17\t50\tfalse\tfalse\tc17\r\n"
               "cell\t1\t101\tfalse\tfalse\tv101\r\ncell\t1\t-1\tfalse\tfalse\tv-1\r\n"
               "cell\t1\t+5\tfalse\tfalse\tv+5\r\ncell\t1\t5O\tfalse\tfalse\tv5O\r\n"
               "cell\t1\t\tfalse\tfalse\tnone\r\ncell\t1\t50\tyes\tfalse\tyes\r\n"
               "cell\t1\t50\tfalse\tTrue\tTrue\r\ncell\tone\t50\tfalse\tfalse\tone\r\n"
               "cell\t3\t100\tfalse\tfalse\tthird\r\n")
        << "N=3x3[50 ,50 ,100 third]" << 10;
    // The first two layout lines each take one cell with them, which makes 4; the cells ending in
    // "c\" and "d\a" make 6. The refused lines do not claim the name E, so the third one is
    // accepted. Its cell 3 reads as a backslash and a tab.
    QTest::newRow("bad escapes") << QByteArray(
                                        "layout\tE\\x\t2x2\r\ncell\t1\t50\tfalse\tfalse\ta\r\n"
                                        "layout\tE\t2x2\\\r\ncell\t1\t50\tfalse\tfalse\tb\r\n"
                                        "layout\tE\t2x2\r\ncell\t1\t50\tfalse\tfalse\tc\\\r\n"
                                        "cell\t2\t50\tfalse\tfalse\td\\a\r\n"
                                        "cell\t3\t50\tfalse\tfalse\t\\\\\\t\r\n")
                                 << "E=2x2[50 ,50 ,50 \\\t]" << 6;
    // The long name goes with its cell (2), the long layout alone (1), then the first cell of M
    // (1). The second cell of M is exactly at the bound and stays.
    QTest::newRow("beyond the bounds") << "layout\t" + QByteArray(MaxLayoutNameLength + 1, 'n') +
                                              "\t2x2\r\ncell\t1\t50\tfalse\tfalse\tx\r\n" + "layout\tL\t" +
                                              QByteArray(MaxLayoutIdLength + 1, '1') + "\r\n" + "layout\tM\t4x4\r\n" +
                                              "cell\t1\t50\tfalse\tfalse\t" +
                                              QByteArray(MaxCellAddressLength + 1, 'a') + "\r\n" +
                                              "cell\t2\t50\tfalse\tfalse\t" + QByteArray(MaxCellAddressLength, 'a') +
                                              "\r\n"
                                       << "M=4x4[50 ," + QString("50 ") + QString(MaxCellAddressLength, 'a') + "]" << 4;
    // The first layout of a name wins, and the cell under the second must not end up in the first.
    QTest::newRow("a name that came before")
        << A + "layout\tA\t1x1\r\ncell\t1\t9\tfalse\tfalse\tagain\r\n" + B << KeptA + ";" + KeptB << 2;
    QTest::newRow("a second line for a cell") << A + "cell\t1\t9\tfalse\tfalse\tagain\r\n" << KeptA << 1;
    // A cell goes where its number says, not where its line stands, so 2 before 1 is no damage.
    QTest::newRow("a layout without cells, cells out of order")
        << QByteArray(
               "layout\tEmpty\t1x1\r\nlayout\tO\t2x2\r\ncell\t2\t10\tfalse\tfalse\ttwo\r\n"
               "cell\t1\t20\tfalse\tfalse\tone\r\n")
        << "Empty=1x1[];O=2x2[20 one,10 two]" << 0;
  }
  void damagedFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QString, kept);
    QFETCH(int, dropped);
    WriteFile(FDir->File("Layouts.dat"), file);
    {
      TLayoutStore Store;
      QCOMPARE(Describe(Store), kept);
      QCOMPARE(Store.DroppedLines(), dropped);
      // One entry for the whole load, whatever the number of dropped lines.
      QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Load"), dropped > 0 ? 1 : 0);
      if (dropped > 0)
        QVERIFY(ReadAll(FDir->File("Error.log"))
                    .contains(FDir->File("Layouts.dat").toUtf8() + ": " + QByteArray::number(dropped) + " unreadable"));
      // Saving keeps what was loaded.
      QVERIFY(Store.Put(Wall("Added", {"https://added.example/"})));
    }
    // The Put above wrote the file anew from what was held, so the damaged lines are gone and this
    // load has nothing to drop.
    TLayoutStore Again;
    QCOMPARE(Describe(Again), (kept.isEmpty() ? QString() : kept + ";") + "Added=2x2[50 https://added.example/]");
    QCOMPARE(Again.DroppedLines(), 0);
  }

  // Past MaxSavedLayouts the layouts are dropped with their cells; a file
  // past MaxLayoutFileBytes is not read. Each is one log entry.
  void loadIsBounded_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("logged");
    QByteArray Many;
    // Five layouts too many, each of two lines, give the 10 dropped lines of the message.
    for (int I = 1; I <= MaxSavedLayouts + 5; ++I)
      Many += "layout\tL" + QByteArray::number(I) + "\t1x1\r\ncell\t1\t50\tfalse\tfalse\thttps://l.example/\r\n";
    QTest::newRow("layouts past the limit")
        << Many << MaxSavedLayouts << "10 unreadable lines were dropped (only the first 200 layouts";
    QByteArray Large = Bom + "layout\tA\t2x2\r\n";
    // Empty lines are the filler because they are not counted as dropped. The start takes 17
    // bytes, so 4194288 line ends bring the file to 4194305, one past the limit.
    Large += QByteArray(int(MaxLayoutFileBytes) - Large.size() + 1, '\n');
    QTest::newRow("a file past the limit") << Large << 0 << "larger than 4194304 bytes, not read";
    // The row above holds its own copy, so taking one byte off here leaves that one too large and
    // gives this one exactly the limit.
    Large.chop(1);
    QTest::newRow("a file at the limit") << Large << 1 << "";
  }
  void loadIsBounded() {
    QFETCH(QByteArray, file);
    QFETCH(int, count);
    QFETCH(QString, logged);
    WriteFile(FDir->File("Layouts.dat"), file);
    TLayoutStore Store;
    QCOMPARE(Store.Count(), count);
    QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Load"), logged.isEmpty() ? 0 : 1);
    QVERIFY(ReadAll(FDir->File("Error.log")).contains(logged.toUtf8()));
  }

  // What the store refuses, with nothing changed; at the bounds it takes.
  void putRefusesWhatItCannotHold_data() {
    // A change is "field=value". For name, layout and address the value is a length, for cells a
    // count, and for volume one number or two.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("taken");
    QTest::newRow("sound") << "" << true;
    QTest::newRow("no name") << "name=" << false;
    QTest::newRow("a name at the bound") << "name=80" << true;
    QTest::newRow("a name past the bound") << "name=81" << false;
    QTest::newRow("no layout") << "layout=" << false;
    QTest::newRow("a layout past the bound") << "layout=17" << false;
    QTest::newRow("16 cells") << "cells=16" << true;
    QTest::newRow("17 cells") << "cells=17" << false;
    QTest::newRow("volume 0 and 100") << "volume=0,100" << true;
    QTest::newRow("volume -1") << "volume=-1" << false;
    QTest::newRow("volume 101") << "volume=101" << false;
    QTest::newRow("an address past the bound") << "address=2049" << false;
  }
  void putRefusesWhatItCannotHold() {
    QFETCH(QString, change);
    QFETCH(bool, taken);
    TSavedLayout L = Wall("Wall", {"https://a.example/", "https://b.example/"});
    const QString What = change.section('=', 0, 0);
    const QString Value = change.section('=', 1);
    // Each character takes three bytes in UTF-8, so the row of 80 shows that the bound counts
    // characters and not bytes.
    if (What == "name") L.Name = QString(Value.toInt(), QChar(u'名'));
    if (What == "layout") L.Layout = QString(Value.toInt(), QLatin1Char('1'));
    if (What == "cells") L.Cells.resize(size_t(Value.toInt()));
    if (What == "volume") {
      L.Cells[0].Volume = Value.section(',', 0, 0).toInt();
      // Section -1 is the last part. "0,100" gives the cells 0 and 100, while a single "-1" goes
      // to both.
      L.Cells[1].Volume = Value.section(',', -1).toInt();
    }
    if (What == "address") L.Cells[1].Address = QString(Value.toInt(), QLatin1Char('a'));
    // SavedLayoutProblem and Put must agree: an empty problem text means that Put takes the
    // layout.
    QCOMPARE(SavedLayoutProblem(L).isEmpty(), taken);
    TLayoutStore Store;
    QSignalSpy Changed(&Store, &TLayoutStore::Changed);
    QCOMPARE(Store.Put(L), taken);
    QCOMPARE(Store.Count(), taken ? 1 : 0);
    QCOMPARE(Changed.count(), taken ? 1 : 0);
    // A refused Put writes nothing, and building a store over an empty directory does not create
    // the file either.
    QCOMPARE(QFile::exists(FDir->File("Layouts.dat")), taken);
    QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Put"), taken ? 0 : 1);
    // This second store reads the file while the first still lives, so Put itself must have
    // written it.
    if (taken) QVERIFY(TLayoutStore().Find(L.Name) == L);
  }

  // At MaxSavedLayouts no layout is added, though one may be replaced;
  // rename and remove keep the others and their order.
  void namesRenameAndRemove() {
    TLayoutStore Store;
    for (int I = 1; I <= MaxSavedLayouts; ++I) QVERIFY(Store.Put(Wall(QStringLiteral("L%1").arg(I))));
    QVERIFY(!Store.Put(Wall("One more")));
    QVERIFY(Store.Put(Wall("L7", {"https://replaced.example/"})));
    QCOMPARE(Store.Count(), MaxSavedLayouts);
    QCOMPARE(Store.Names().at(6), QStringLiteral("L7"));

    // The spy starts after the store is filled, so it counts only what follows.
    QSignalSpy Changed(&Store, &TLayoutStore::Changed);
    QVERIFY(!Store.Rename("Nobody", "X"));
    QVERIFY(!Store.Rename("L7", "L8"));  // another layout's name
    QVERIFY(!Store.Rename("L7", ""));
    QVERIFY(!Store.Rename("L7", QString(MaxLayoutNameLength + 1, 'n')));
    QVERIFY(!Store.Remove("Nobody"));
    QCOMPARE(Changed.count(), 0);
    // Renaming a layout to its own name succeeds but changes nothing, so it sends no signal. The 3
    // counted below are the rename to Seven, the remove and the last put.
    QVERIFY(Store.Rename("L7", "L7"));
    QVERIFY(Store.Rename("L7", "Seven"));
    QVERIFY(Store.Remove("L1"));
    // Removing L1 left one place free, so this put is taken where "One more" was refused.
    QVERIFY(Store.Put(Wall("Newest")));
    QCOMPARE(Changed.count(), 3);

    TLayoutStore Loaded;
    const QStringList Names = Loaded.Names();
    QCOMPARE(Names.size(), MaxSavedLayouts);
    QCOMPARE(Names.mid(0, 7), (QStringList{"L2", "L3", "L4", "L5", "L6", "Seven", "L8"}));
    QCOMPARE(Names.last(), QStringLiteral("Newest"));
    QVERIFY(!Loaded.Find("L7"));
    QCOMPARE(Describe(Loaded).section(';', 5, 5), QStringLiteral("Seven=2x2[50 https://replaced.example/]"));
  }

  // Layouts of long non-ASCII addresses are taken only while the file stays
  // within the size a load reads; all of them load back.
  void theFileStaysWithinItsBound() {
    TSavedLayout Big = Wall("Big");
    // With 16 addresses of 2048 characters at three bytes each, a layout takes a little over 98304
    // bytes, so about 42 of them fit in 4194304.
    Big.Cells.assign(MaxSavedCells, {QString(MaxCellAddressLength, QChar(u'日')), 50, false, false});
    TLayoutStore Store;
    int Taken = 0;
    while (Taken < MaxSavedLayouts) {
      Big.Name = QStringLiteral("Big %1").arg(Taken + 1);
      if (!Store.Put(Big)) break;
      ++Taken;
    }
    // Staying below MaxSavedLayouts shows that the size of the file ended the loop and not the
    // number of layouts.
    QVERIFY2(Taken > 10 && Taken < MaxSavedLayouts, qPrintable(QString::number(Taken)));
    QCOMPARE(Store.Count(), Taken);
    QVERIFY(QFileInfo(Store.FileName()).size() <= MaxLayoutFileBytes);
    QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Put"), 1);
    TLayoutStore Loaded;
    QCOMPARE(Loaded.Count(), Taken);
    QCOMPARE(Loaded.DroppedLines(), 0);
    // Big still bears the refused name here, so it goes back to the last one taken.
    Big.Name = QStringLiteral("Big %1").arg(Taken);
    QVERIFY(Loaded.Find(Big.Name) == Big);
  }

  // A write that fails leaves the old file whole and no stray file; the
  // change is held and written by the next save.
  void aFailedWriteKeepsTheOldFile() {
    const QString Path = FDir->File("Layouts.dat");
    TSavedLayout Big = Wall("Big");
    // The addresses alone come to 32768 bytes, twice the 16 KiB allowed below, while the small
    // layout and the log entries fit.
    Big.Cells.assign(MaxSavedCells, {QString(MaxCellAddressLength, QLatin1Char('a')), 50, false, false});
    {
      TLayoutStore Store;
      QVERIFY(Store.Put(Wall("Small", {"https://small.example/"})));
      const QByteArray Old = ReadAll(Path);
      {
        // The limit ends with this block, before the store does, so that the store's last write
        // can succeed.
        TFileSizeLimit Limit(16 * 1024);
        // Put returns true because the layout is valid and now held; the failed write shows only
        // in the log. Save reports the failure by its result.
        QVERIFY(Store.Put(Big));  // held, not written
        QVERIFY(!Store.Save());
      }
      QCOMPARE(ReadAll(Path), Old);
      QCOMPARE(QDir(FDir->Path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Error.log", "Layouts.dat"}));
      QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Put"), 1);
      QCOMPARE(ErrorLines(*FDir, "TLayoutStore.Save"), 1);
      QCOMPARE(Store.Names(), (QStringList{"Small", "Big"}));
    }  // the store's end writes it
    TLayoutStore Loaded;
    QCOMPARE(Loaded.Names(), (QStringList{"Small", "Big"}));
    QVERIFY(Loaded.Find("Big") == Big);
  }

 private:
  std::optional<TTestAppDir> FDir;
};

// The store needs no window, so a plain QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestLayouts)
#include "tst_layouts.moc"
