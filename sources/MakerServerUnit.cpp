#include "sources/MakerServerUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QThread>
#include <future>
#include <memory>

#include "sources/NetSettingsUnit.h"
#include "stores/LogUnit.h"

namespace {

QByteArray MimeTypeOf(const QString& Name) {
  if (Name.endsWith(QLatin1String(".html"))) return "text/html; charset=utf-8";
  if (Name.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
  if (Name.endsWith(QLatin1String(".css"))) return "text/css; charset=utf-8";
  return "application/json; charset=utf-8";
}

// A file of the site with the base addresses filled in.
QHttpServerResponse SiteFile(const QString& Path) {
  QFile File(QStringLiteral(":/site/") + Path);
  if (Path.contains(QLatin1String("..")) || !File.open(QIODevice::ReadOnly))
    return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
  QByteArray Body = File.readAll();
  const TNetSettings S = CurrentNetSettings();
  const std::pair<const char*, QString> Fills[] = {{"%VIDEO_SITE%", S.VideoSite},
                                                   {"%CDN%", S.Cdn},
                                                   {"%MAP_TILES%", S.MapTiles},
                                                   {"%MAP_IMAGERY%", S.MapImagery},
                                                   {"%GEOCODER%", S.Geocoder}};
  for (const auto& [Name, Value] : Fills) Body.replace(Name, Value.toUtf8());
  QHttpServerResponse Response(MimeTypeOf(Path), Body);
  Response.setHeader("Cache-Control", "no-store");
  return Response;
}

class TMakerServerThread : public QThread {
 public:
  std::promise<int> Port;

 protected:
  void run() override {
    int Listening = 0;
    {
      QHttpServer Server;
      Server.route(QStringLiteral("/quorvane/html/<arg>"),
                   [](const QString& Name) { return SiteFile(QStringLiteral("quorvane/html/") + Name); });
      Server.route(QStringLiteral("/ukraine-livecams"), [] { return SiteFile(QStringLiteral("ukraine-livecams")); });
      Listening = Server.listen(QHostAddress::LocalHost, 0);
      Port.set_value(Listening);
      if (Listening > 0) exec();
    }
  }
};

std::unique_ptr<TMakerServerThread> ServerThread;
int ServerPort = 0;

}  // namespace

int BuiltInServerPort() { return ServerPort; }

QString MakerServerUrl() {
  const TNetSettings Settings = CurrentNetSettings();  // also refreshes what the server thread reads
  if (!Settings.MakerServer.isEmpty()) {
    QString Base = Settings.MakerServer;
    while (Base.endsWith(QLatin1Char('/'))) Base.chop(1);
    return Base;
  }
  if (!ServerThread) {
    ServerThread = std::make_unique<TMakerServerThread>();
    std::future<int> Port = ServerThread->Port.get_future();
    ServerThread->start();
    ServerPort = Port.get();
    if (ServerPort <= 0) {
      LogError(QStringLiteral("MakerServerUnit.MakerServerUrl"), QStringLiteral("the built-in server cannot listen"));
      ServerThread->wait();
      ServerThread.reset();
      ServerPort = 0;
      return QString();
    }
    static bool StopsWithTheApplication = false;
    if (!StopsWithTheApplication) qAddPostRoutine(StopMakerServer);
    StopsWithTheApplication = true;
  }
  return QStringLiteral("http://127.0.0.1:%1").arg(ServerPort);
}

void StopMakerServer() {
  if (!ServerThread) return;
  ServerThread->quit();
  ServerThread->wait();
  ServerThread.reset();
  ServerPort = 0;
}
