#pragma once
// The local stand-in for the remote services (tests/peers/quorvane_peer.py),
// started on 127.0.0.1 at a free port for the life of the object.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>

#include "sources/HttpClientUnit.h"

class TLocalPeer {
 public:
  // FilesDir is served under /files/ and as the video thumbnails; the test
  // packages (tests/node_modules) are served as the CDN's.
  explicit TLocalPeer(const QString& FilesDir = QString()) {
    QStringList Args{QStringLiteral(QUORVANE_PEER_SCRIPT), QStringLiteral("--npm"),
                     QStringLiteral(QUORVANE_NPM_DIR)};
    if (!FilesDir.isEmpty()) Args << QStringLiteral("--files") << FilesDir;
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(QUORVANE_PYTHON), Args);
    if (!FProcess.waitForStarted(10000)) return;
    QByteArray Line;
    while (!Line.contains('\n') && FProcess.waitForReadyRead(10000)) Line += FProcess.readAll();
    if (Line.startsWith("PORT ")) FPort = Line.mid(5).trimmed().toInt();
  }
  ~TLocalPeer() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  TLocalPeer(const TLocalPeer&) = delete;
  TLocalPeer& operator=(const TLocalPeer&) = delete;

  bool IsRunning() const { return FPort > 0; }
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

 private:
  QProcess FProcess;
  int FPort = 0;
};
