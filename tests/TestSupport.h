#pragma once
// Small helpers shared by the tests: a private program folder, file reads,
// the set-up checks. They need no layer above stores, so a test of a low
// layer links only that layer; the main() of the tests that run the
// program's windows is in ProgramMain.h.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#ifdef QT_TESTLIB_LIB
#include <QTest>
#endif

#include "core/AppStateUnit.h"
#include "stores/LogUnit.h"

// Every test case starts and ends with the program not closing: the
// fixtures that a case makes (its program folder, its program) clear
// AppClosing when they are made and again when they go, so no case sees a
// close left by another.
class TClosingReset {
 public:
  TClosingReset() { AppClosing = false; }
  ~TClosingReset() { AppClosing = false; }
  TClosingReset(const TClosingReset&) = delete;
  TClosingReset& operator=(const TClosingReset&) = delete;
};

// Points AppDir at a fresh temporary folder for the life of the object and
// keeps the per-user files of the run away from the user's own.
class TTestAppDir {
 public:
  TTestAppDir() {
    QStandardPaths::setTestModeEnabled(true);
    FSaved = AppDir;
    AppDir = FDir.path();
  }
  ~TTestAppDir() { AppDir = FSaved; }
  QString Path() const { return FDir.path(); }
  QString File(const QString& Name) const { return FDir.filePath(Name); }

 private:
  TClosingReset FClosing;
  QTemporaryDir FDir;
  QString FSaved;
};

#ifdef QT_TESTLIB_LIB
// Writes Bytes to Path whole, making its folder; fails the test otherwise.
inline void WriteFile(const QString& Path, const QByteArray& Bytes) {
  QDir().mkpath(QFileInfo(Path).path());
  QFile File(Path);
  QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(File.write(Bytes), Bytes.size());
}
#endif

// Waits at most Ms for Done in an event loop of its own, polling every 50 ms,
// as the program's loop runs. Under many busy web views QTest::qWaitFor's
// processEvents() rounds left the program's 100 ms tick unserved for tens of
// seconds; a loop of its own serves it on time.
template <class TDone>
bool WaitLooping(TDone Done, int Ms) {
  if (Done()) return true;
  QEventLoop Loop;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (Done()) Loop.quit();
  });
  Poll.start(50);
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
  return Done();
}

inline QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// ---------------------------------------------------------------- set-up checks
// What ./scripts/setup.sh puts on the machine for the tests beyond the build:
// ffmpeg, Python for the local peers (and its modules, which the peer checks
// itself, see TLocalPeer), and the npm packages in tests/node_modules. A test
// that needs one checks first, in initTestCase, and fails at once with a text
// naming what is missing and the script, instead of waiting for a page or a
// process that cannot come.

// The packages of PackageJson's "dependencies" that NpmDir does not hold at
// exactly their pinned version, as "name@version" (all of them when the file
// cannot be read).
inline QStringList MissingNpmPackages(const QString& NpmDir, const QString& PackageJson) {
  const QJsonObject Wanted =
      QJsonDocument::fromJson(ReadAll(PackageJson)).object().value(QStringLiteral("dependencies")).toObject();
  if (Wanted.isEmpty()) return {QStringLiteral("the packages of ") + PackageJson};
  QStringList Missing;
  for (auto It = Wanted.begin(); It != Wanted.end(); ++It) {
    const QJsonObject Installed =
        QJsonDocument::fromJson(ReadAll(NpmDir + QLatin1Char('/') + It.key() + QStringLiteral("/package.json")))
            .object();
    if (Installed.value(QStringLiteral("version")).toString() != It.value().toString())
      Missing << It.key() + QLatin1Char('@') + It.value().toString();
  }
  return Missing;
}

// The one text every set-up failure shows.
inline QString SetUpMessage(const QString& Missing) {
  return QStringLiteral("the test set-up is incomplete: missing %1; run ./scripts/setup.sh").arg(Missing);
}

enum class TSetUpPart { Ffmpeg, Python, NpmPackages };

// Empty when every part is there; else one line naming the missing parts and
// ./scripts/setup.sh.
inline QString MissingSetUp(std::initializer_list<TSetUpPart> Parts) {
  QStringList Missing;
  for (const TSetUpPart Part : Parts) {
    switch (Part) {
      case TSetUpPart::Ffmpeg:
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) Missing << QStringLiteral("ffmpeg");
        break;
      case TSetUpPart::Python:
        if (!QFileInfo(QStringLiteral(QUORVANE_PYTHON)).isExecutable()) Missing << QStringLiteral(QUORVANE_PYTHON);
        break;
      case TSetUpPart::NpmPackages: {
        const QString NpmDir = QStringLiteral(QUORVANE_NPM_DIR);
        const QStringList Packages = MissingNpmPackages(NpmDir, QFileInfo(NpmDir).dir().filePath("package.json"));
        if (!Packages.isEmpty()) Missing << QStringLiteral("npm packages in %1 (%2)").arg(NpmDir, Packages.join(", "));
        break;
      }
    }
  }
  return Missing.isEmpty() ? QString() : SetUpMessage(Missing.join(QStringLiteral(", ")));
}

// Fails the current test function at once when a part is missing (for test
// programs; the macro needs <QtTest> where it is used).
#define QUORVANE_REQUIRE_SETUP(...)                                         \
  do {                                                                      \
    const QString SetUpMissing_ = MissingSetUp({__VA_ARGS__});              \
    if (!SetUpMissing_.isEmpty()) QFAIL(qPrintable(SetUpMissing_));         \
  } while (false)
