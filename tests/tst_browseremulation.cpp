// The per-user browser emulation value and the program folders.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "TestSupport.h"
#include "bridge/BrowserEmulationUnit.h"
#include "bridge/RegistryUnit.h"
#include "app/ApplicationUnit.h"
#include "stores/LogUnit.h"

namespace {

// The store files the value under the program's file name, which for this test is the name of the
// test executable.
QString ProgramName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// Replaces the whole store with Bytes, making its folder first because opening a file does not
// create one.
void WriteStore(const QByteArray& Bytes) {
  QDir().mkpath(QFileInfo(TRegistry::FileName()).absolutePath());
  QFile F(TRegistry::FileName());
  QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write(Bytes);
}

// Puts Value next to two bystanders, another program's value under the same key and an unrelated
// key, so that valueRules can tell whether a rewrite kept them.
QByteArray StoreWith(const QJsonValue& Value) {
  QJsonObject Key;
  Key.insert(ProgramName(), Value);
  Key.insert(QStringLiteral("other-program"), 7);
  QJsonObject Root;
  Root.insert(BrowserEmulationKey(), Key);
  Root.insert(QStringLiteral("SOFTWARE\\Unrelated"), QJsonObject{{"x", 1}});
  return QJsonDocument(Root).toJson();
}

// A missing file, key or name ends in an undefined value, which the callers' toInt(-1) turns into
// -1.
QJsonValue StoredValue() {
  const QJsonObject Root = QJsonDocument::fromJson(ReadAll(TRegistry::FileName())).object();
  return Root.value(BrowserEmulationKey()).toObject().value(ProgramName());
}

}  // namespace

class TestBrowserEmulation : public QObject {
  Q_OBJECT

 private slots:
  // Test mode sends the standard paths to separate test folders, away from the user's own files.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() { QFile::remove(TRegistry::FileName()); }
  void cleanupTestCase() { QFile::remove(TRegistry::FileName()); }

  void valueRules_data() {
    QTest::addColumn<QByteArray>("before");  // empty: no store yet
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("first start writes it") << QByteArray() << true;
    QTest::newRow("11001 is left alone") << StoreWith(11001) << false;
    QTest::newRow("another number is rewritten") << StoreWith(10000) << true;
    QTest::newRow("a text is rewritten") << StoreWith(QStringLiteral("abc")) << true;
    // Must count as a wrong value and not be cut to 11001, which would leave it in place.
    QTest::newRow("a fraction is rewritten") << StoreWith(11001.5) << true;
  }
  void valueRules() {
    QFETCH(QByteArray, before);
    QFETCH(bool, rewritten);
    if (!before.isEmpty()) WriteStore(before);

    SetBrowserEmulation();

    QCOMPARE(StoredValue().toInt(-1), 11001);
    // Compared byte by byte, so a needless rewrite in another layout would show.
    if (!rewritten) QCOMPARE(ReadAll(TRegistry::FileName()), before);
    if (!before.isEmpty()) {
      // Everything else in the store survives.
      const QJsonObject Root = QJsonDocument::fromJson(ReadAll(TRegistry::FileName())).object();
      QCOMPARE(Root.value(BrowserEmulationKey()).toObject().value("other-program").toInt(), 7);
      QCOMPARE(Root.value("SOFTWARE\\Unrelated").toObject().value("x").toInt(), 1);
    }
  }

  // A store that cannot be parsed is left as it is, because writing the value would lose whatever
  // else the file held.
  void anUnreadableStoreIsNeverOverwritten() {
    const QByteArray Garbage("{ not json at all \x01\x02");
    WriteStore(Garbage);
    SetBrowserEmulation();
    QCOMPARE(ReadAll(TRegistry::FileName()), Garbage);
  }

  void initAppFoldersMakesTheThumbnailFolder() {
    // Starts from a wrong value, so the 11001 found below can only have been written by
    // InitAppFolders.
    WriteStore(StoreWith(QStringLiteral("not a number")));
    TTestAppDir Dir;
    InitAppFolders();
    QCOMPARE(ImagesDir, Dir.File("Images"));
    QVERIFY(QFileInfo(ImagesDir).isDir());
    QVERIFY(!DesktopRect.isEmpty());
    QCOMPARE(StoredValue().toInt(-1), 11001);
    // A second start changes nothing.
    const QByteArray Store = ReadAll(TRegistry::FileName());
    InitAppFolders();
    QCOMPARE(ReadAll(TRegistry::FileName()), Store);
  }
};

QTEST_MAIN(TestBrowserEmulation)
#include "tst_browseremulation.moc"
