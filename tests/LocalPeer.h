#pragma once
// The local stand-in for the remote services (tests/peers/quorvane_peer.py),
// started on 127.0.0.1 at a free port for the life of the object.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include "TestSupport.h"
#include "sources/HttpClientUnit.h"

#ifdef QT_TESTLIB_LIB
#include <QtTest>
#endif

// A peer that cannot run because a part of the test set-up is missing (the
// Python interpreter or its modules, ffmpeg, which makes the camera stream, or
// the npm packages) is not started: in a test program the current test
// function (initTestCase) fails at once with a text naming what is missing
// and ./scripts/setup.sh; elsewhere (benchmarks) the text is a warning.
// IsRunning() is false either way.
class TLocalPeer {
 public:
  // FilesDir is served under /files/ and as the video thumbnails; the test
  // packages (tests/node_modules) are served as the CDN's. Options are more
  // of the peer's command-line options (its --segment-seconds and
  // --stream-seconds).
  explicit TLocalPeer(const QString& FilesDir = QString(), const QStringList& Options = {}) {
    FProblem = MissingSetUp({TSetUpPart::Python, TSetUpPart::Ffmpeg, TSetUpPart::NpmPackages});
    if (FProblem.isEmpty()) Start(FilesDir, Options);
    if (FProblem.isEmpty()) return;
#ifdef QT_TESTLIB_LIB
    QTest::qFail(qPrintable(FProblem), __FILE__, __LINE__);
#else
    qWarning("%s", qPrintable(FProblem));
#endif
  }
  ~TLocalPeer() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  TLocalPeer(const TLocalPeer&) = delete;
  TLocalPeer& operator=(const TLocalPeer&) = delete;

  bool IsRunning() const { return FPort > 0; }
  // Why the peer did not start, when a part of the set-up is missing.
  const QString& Problem() const { return FProblem; }
  int Port() const { return FPort; }
  QString Url(const QString& Path = QString()) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
  }
  // Paths (with queries) the peer has served since the last reset.
  QStringList Requests() const {
    QStringList Paths;
    const std::optional<QByteArray> Body = GetStreamFrom(Url(QStringLiteral("/__requests")));
    for (const QJsonValue& V : QJsonDocument::fromJson(Body.value_or(QByteArray())).array()) Paths << V.toString();
    return Paths;
  }
  void ResetRequests() const { GetStreamFrom(Url(QStringLiteral("/__reset"))); }
  // The paths the program itself has read since the last reset, without
  // what its web views loaded (their User-Agent names QtWebEngine).
  QStringList ProgramRequests() const {
    QStringList Paths;
    const std::optional<QByteArray> Body = GetStreamFrom(Url(QStringLiteral("/__agents")));
    for (const QJsonValue& V : QJsonDocument::fromJson(Body.value_or(QByteArray())).array()) {
      const QJsonArray Pair = V.toArray();
      if (!Pair.at(1).toString().contains(QLatin1String("QtWebEngine"))) Paths << Pair.at(0).toString();
    }
    return Paths;
  }
  // The camera service's address: this peer under the name "localhost", a
  // host of its own beside the video site's 127.0.0.1, as the real service is.
  QString CameraServiceUrl() const { return Url().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")); }
  // The settings file's endpoints that send the players here: the video site,
  // its short links and the CDN, and the camera service.
  QByteArray PlayerEndpointsIni() const {
    return QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\nCameraService=%2\r\n")
        .arg(Url(), CameraServiceUrl())
        .toUtf8();
  }

 private:
  void Start(const QString& FilesDir, const QStringList& Options) {
    QStringList Args{QStringLiteral(QUORVANE_PEER_SCRIPT), QStringLiteral("--npm"),
                     QStringLiteral(QUORVANE_NPM_DIR)};
    if (!FilesDir.isEmpty()) Args << QStringLiteral("--files") << FilesDir;
    Args << Options;
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(QUORVANE_PYTHON), Args);
    if (!FProcess.waitForStarted(10000)) return;
    QByteArray Line;
    while (!Line.contains('\n') && FProcess.waitForReadyRead(10000)) Line += FProcess.readAll();
    // The peer's first line is "PORT <n>", or "MISSING <what>" when it lacks
    // a Python module.
    if (Line.startsWith("PORT ")) FPort = Line.mid(5).trimmed().toInt();
    if (Line.startsWith("MISSING ")) FProblem = SetUpMessage(QString::fromUtf8(Line.mid(8).trimmed()));
  }

  QProcess FProcess;
  int FPort = 0;
  QString FProblem;
};
