// The log's lines in files and memo, its silence while closing, and entries
// from several threads at once.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QRegularExpression>
#include <QtTest>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/DateTimeUnit.h"
#include "stores/LogUnit.h"
#include "widgets/LogMemoUnit.h"

namespace {

// Drives the log through its public functions and then reads back what it left: the files as raw
// bytes, the memo as the plain text of a real widget. Around each test, init supplies a fresh
// folder and memo, and cleanup detaches the log from them before they go. Stamps are matched by
// shape, since the real clock makes them; only the test of repeated entries installs its own clock
// and compares stamps exactly.
QString Esc(QChar C) { return QRegularExpression::escape(QString(C)); }

// "yyyy/mm/dd hh:nn:ss-" with the user's separators.
QString FileStampPattern() {
  const QString D = Esc(DateSeparator());
  const QString T = Esc(TimeSeparator());
  // Both separators are escaped, because a "." taken as a regular expression would match any
  // character. The two-argument arg fills every %1 and %2 in one pass.
  return QStringLiteral("\\d{4}%1\\d{2}%1\\d{2} \\d{2}%2\\d{2}%2\\d{2}-").arg(D, T);
}

// "hh:nn:ss: "
QString MemoStampPattern() {
  const QString T = Esc(TimeSeparator());
  return QStringLiteral("\\d{2}%1\\d{2}%1\\d{2}: ").arg(T);
}

}  // namespace

// QtTest calls init and cleanup around each test and around each row of its _data slot, so no row
// sees another's entries.
class TestLog : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FDir = std::make_unique<TTestAppDir>();
    FMemo = std::make_unique<QPlainTextEdit>();
    SetLogMemo(FMemo.get());
  }
  void cleanup() {
    // The clock in repeatedEntriesAreCounted refers to a local variable of that test. Dropping it
    // here, which happens after a failed check too, keeps later entries from calling it.
    SetLogClock(nullptr);
    // The log was given a bare pointer, so it must let go before the widget is destroyed on the
    // next line.
    SetLogMemo(nullptr);
    FMemo.reset();
    FDir.reset();
  }

  void formatDateTimePatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Written with "/" and ":" here; the user's separators replace them.
    const auto Local = [](QString Text) {
      return Text.replace(QLatin1Char('/'), DateSeparator()).replace(QLatin1Char(':'), TimeSeparator());
    };
    QTest::newRow("file stamp") << "yyyy/mm/dd hh:nn:ss-" << Local("2024/05/01 13:04:05-");
    QTest::newRow("memo stamp") << "hh:nn:ss: " << Local("13:04:05: ");
    // Single letters give no leading zeros, and n is the minute while m is the month. The dots are
    // literal text, so this row needs no Local.
    QTest::newRow("short forms") << "d.m.yy h.n.s" << "1.5.24 13.4.5";
    QTest::newRow("quoted text and millis") << "\"at\" hh:nn:ss.zzz" << Local("at 13:04:05.007");
  }
  void formatDateTimePatterns() {
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QDateTime When(QDate(2024, 5, 1), QTime(13, 4, 5, 7));
    QCOMPARE(FormatDateTime(pattern, When), expected);
    // The same moment as a TDateTime gives the same text.
    QCOMPARE(FormatDateTime(pattern, DateTimeFromQt(When)), expected);
  }

  void dateTimeCountsDaysFrom1899() {
    QCOMPARE(DateTimeFromQt(QDateTime(QDate(1899, 12, 30), QTime(0, 0))).Value, 0.0);
    // Two days from 30 December 1899 to 1 January 1900, plus 18/24 of a day, make 2.75.
    QCOMPARE(DateTimeFromQt(QDateTime(QDate(1900, 1, 1), QTime(18, 0))).Value, 2.75);
    const QDateTime Noon(QDate(2024, 5, 1), QTime(12, 0, 0, 250));
    // A quarter of a second is no exact binary fraction of a day, so the way back has to round to
    // the millisecond.
    QCOMPARE(DateTimeToQt(DateTimeFromQt(Noon)), Noon);
  }

  void entryLines_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    // Debug has no row here, because entryLines reads a file and debug entries write none.
    QTest::newRow("error") << int(TLogKind::lkError) << "disk full";
    QTest::newRow("info") << int(TLogKind::lkInfo) << "started";
    QTest::newRow("net error") << int(TLogKind::lkNetError) << "timed out";
    QTest::newRow("empty message ends in a colon") << int(TLogKind::lkError) << "";
    QTest::newRow("line breaks kept") << int(TLogKind::lkError) << "first\r\nsecond";
    QTest::newRow("non-ASCII") << int(TLogKind::lkError) << "初期値: 60 – ü";
  }
  void entryLines() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    const auto Kind = TLogKind(kind);
    WriteLog(Kind, QStringLiteral("THistory.Save"), message);

    const QByteArray Bytes = ReadAll(FDir->File(LogFileName(Kind)));
    QVERIFY(!Bytes.startsWith("\xEF\xBB\xBF"));  // no byte-order mark
    const QString Text = QString::fromUtf8(Bytes);
    // The anchors cover the whole file, so it must hold exactly one entry, ended by a line break.
    const QRegularExpression FileLine(QStringLiteral("^") + FileStampPattern() +
                                      QRegularExpression::escape(QStringLiteral("THistory.Save:") + message) +
                                      QStringLiteral("\r\n$"));
    QVERIFY2(FileLine.match(Text).hasMatch(), qPrintable(Text));

    // The memo's text separates lines with "\n" alone, so the expected message is converted, in a
    // copy.
    const QRegularExpression MemoLine(QStringLiteral("^") + MemoStampPattern() +
                                      QRegularExpression::escape(LogKindLabel(Kind) + QStringLiteral("-THistory.Save-") +
                                                                 QString(message).replace("\r\n", "\n")) +
                                      QStringLiteral("$"));
    QVERIFY2(MemoLine.match(FMemo->toPlainText()).hasMatch(), qPrintable(FMemo->toPlainText()));
  }

  void laterEntriesAppend() {
    LogError(QStringLiteral("A"), QStringLiteral("one"));
    LogError(QStringLiteral("B"), QStringLiteral("two"));
    const QStringList Lines = QString::fromUtf8(ReadAll(FDir->File("Error.log"))).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(Lines.size(), 2);
    QVERIFY(Lines[0].endsWith("A:one"));
    QVERIFY(Lines[1].endsWith("B:two"));
  }

  void debugEntriesGoToTheMemoOnly() {
    LogDebug(QStringLiteral("THistory.Create"));
    QVERIFY(QDir(FDir->Path()).entryList(QDir::Files).isEmpty());
    QVERIFY(QRegularExpression(QStringLiteral("^") + MemoStampPattern() + QStringLiteral("Debug-THistory\\.Create-$"))
                .match(FMemo->toPlainText())
                .hasMatch());
  }

  void nothingIsLoggedWhileClosing() {
    // Puts a line in the memo first, so that the comparison at the end is not between two empty
    // texts.
    LogDebug(QStringLiteral("before"));
    const QString MemoBefore = FMemo->toPlainText();
    AppClosing = true;
    for (TLogKind Kind : {TLogKind::lkError, TLogKind::lkInfo, TLogKind::lkNetError, TLogKind::lkDebug})
      WriteLog(Kind, QStringLiteral("X"), QStringLiteral("y"));
    LogException(QStringLiteral("X"));
    QVERIFY(QDir(FDir->Path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(FMemo->toPlainText(), MemoBefore);
  }

  void anUnwritableFolderLosesTheFileLineOnly() {
    AppDir = FDir->File("missing/folder");
    LogError(QStringLiteral("X"), QStringLiteral("kept in the memo"));
    QVERIFY(FMemo->toPlainText().endsWith("Error-X-kept in the memo"));
  }

  void repeatedEntriesAreCounted() {
    QDateTime Clock(QDate(2024, 5, 1), QTime(13, 0, 0));
    SetLogClock([&Clock] { return Clock; });
    const auto Lines = [this] {
      return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).split("\r\n", Qt::SkipEmptyParts);
    };
    // Uses the clock as it stands at the call, so an expected line must be built before the clock
    // moves on.
    const auto Stamped = [&Clock](const QString& Entry) {
      return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), Clock) + Entry;
    };
    const int N = RepeatedLinesPerMinute;

    // Two failures taking turns, as a flooding page causes them: each is
    // written N times in its minute, the rest only counted.
    for (int I = 0; I < 2 * (N + 7); ++I) {
      // Even turns log TA.One and odd ones TB.Two, N + 7 times each. At 250 ms a turn, all of it
      // fits into one minute only while N is below 113.
      LogError(I % 2 ? QStringLiteral("TB.Two") : QStringLiteral("TA.One"), QStringLiteral("boom"));
      Clock = Clock.addMSecs(250);
    }
    QCOMPARE(Lines().size(), 2 * N);
    QCOMPARE(Lines().filter("TA.One:boom").size(), N);
    QCOMPARE(FMemo->blockCount(), 2 * N);

    // The minute ends: the counts come before the next entry, in file and memo.
    Clock = QDateTime(QDate(2024, 5, 1), QTime(13, 1, 1));
    // 13:01:01 is more than 60 seconds after the first line of either failure, so both counts are
    // due: N + 7 entries less N written leaves 7.
    LogError(QStringLiteral("TC.Three"), QStringLiteral("other"));
    QCOMPARE(Lines().mid(2 * N), (QStringList{Stamped("TA.One:boom (repeated 7 more times)"),
                                              Stamped("TB.Two:boom (repeated 7 more times)"),
                                              Stamped("TC.Three:other")}));
    QVERIFY(FMemo->toPlainText().contains("Error-TB.Two-boom (repeated 7 more times)\n"));
    // and a new minute starts afresh.
    LogError(QStringLiteral("TA.One"), QStringLiteral("boom"));
    QCOMPARE(Lines().last(), Stamped("TA.One:boom"));

    // Without a next entry, the flush (run by a timer) writes the count.
    for (int I = 0; I < N + 2; ++I) WriteLog(TLogKind::lkInfo, QStringLiteral("TD.Four"), QStringLiteral("x"));
    // The clock has not moved since these entries, so this flush must write nothing and the file
    // stays at N lines.
    FlushLogRepeats();
    QCOMPARE(QString::fromUtf8(ReadAll(FDir->File("Info.log"))).count("\r\n"), N);
    // Exactly 60 seconds is already enough to end the minute.
    Clock = Clock.addSecs(60);
    FlushLogRepeats();
    QVERIFY(QString::fromUtf8(ReadAll(FDir->File("Info.log")))
                .endsWith(Stamped("TD.Four:x (repeated 2 more times)\r\n")));

    // More different entries than are followed: the oldest one's count is
    // written early, and the table stays bounded.
    for (int I = 0; I < N + 3; ++I) LogError(QStringLiteral("TE.Five"), QStringLiteral("y"));
    // The clock stands still here, so the count of TE.Five can only come from its being pushed out
    // by the other entries.
    for (int I = 0; I < RepeatTrackedLines; ++I) LogError(QStringLiteral("TF.Six"), QString::number(I));
    QCOMPARE(Lines().filter("TE.Five:y (repeated 3 more times)").size(), 1);
  }

  // A program left running for days: the memo keeps its newest lines only,
  // the file every entry.
  void memoKeepsTheNewestLines() {
    const int Entries = LogMemoMaxLines + 1000;
    for (int I = 0; I < Entries; ++I) LogError(QStringLiteral("TLong.Run"), QString::number(I));
    QCOMPARE(FMemo->blockCount(), LogMemoMaxLines);
    // Max + 1000 entries numbered from 0 lose the first 1000, so the oldest one left is number
    // 1000. Each message differs, which keeps the repeat counting out of it.
    QVERIFY(FMemo->document()->firstBlock().text().endsWith(QStringLiteral("Error-TLong.Run-1000")));
    QVERIFY(FMemo->document()->lastBlock().text().endsWith(QStringLiteral("-%1").arg(Entries - 1)));
    QCOMPARE(QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count("\r\n"), Entries);
  }

  void threadsWriteWholeEntries() {
    constexpr int Threads = 8;
    constexpr int PerThread = 250;
    const QString Payload = QString(200, QLatin1Char('x'));
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T) {
      // T is copied because the loop changes it. Payload may be shared by reference, as the
      // threads are joined before it goes out of scope.
      Workers.emplace_back([T, &Payload] {
        for (int I = 0; I < PerThread; ++I)
          LogError(QStringLiteral("Worker%1").arg(T), QStringLiteral("%1 %2").arg(I).arg(Payload));
      });
    }
    for (auto& W : Workers) W.join();

    const QStringList FileLines =
        QString::fromUtf8(ReadAll(FDir->File("Error.log"))).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(FileLines.size(), Threads * PerThread);
    const QRegularExpression Whole(QStringLiteral("^") + FileStampPattern() + QStringLiteral("Worker\\d:\\d+ x{200}$"));
    for (const QString& Line : FileLines) QVERIFY2(Whole.match(Line).hasMatch(), qPrintable(Line));

    // The memo gets every entry on the main thread, whole.
    QTRY_COMPARE(FMemo->blockCount(), Threads * PerThread);
    const QRegularExpression MemoWhole(QStringLiteral("^") + MemoStampPattern() +
                                       QStringLiteral("Error-Worker\\d-\\d+ x{200}$"));
    for (const QString& Line : FMemo->toPlainText().split('\n'))
      QVERIFY2(MemoWhole.match(Line).hasMatch(), qPrintable(Line));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<QPlainTextEdit> FMemo;
};

QTEST_MAIN(TestLog)
#include "tst_log.moc"
