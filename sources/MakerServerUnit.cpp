#include "sources/MakerServerUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "core/TextUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/LogUnit.h"

namespace {

// The program's folder as the main thread last saw it (MakerServerUrl takes
// the copy): the server thread never reads AppDir itself.
std::mutex FolderMutex;
QString ServedFolder;

QString ProgramFolder() {
  std::lock_guard<std::mutex> Lock(FolderMutex);
  return ServedFolder;
}

// A reply: status line, headers, and the body (left out for HEAD).
struct TReply {
  int Status = 200;
  QByteArray Reason = "OK";
  QByteArray ContentType;
  QByteArray Body;
  QByteArray Extra;  // further header lines, each ended with CR LF
};

TReply Refusal(int Status, const QByteArray& Reason) {
  TReply R;
  R.Status = Status;
  R.Reason = Reason;
  R.ContentType = "text/plain; charset=utf-8";
  R.Body = Reason + "\n";
  return R;
}

QByteArray MimeTypeOf(const QString& Name) {
  if (Name.endsWith(QLatin1String(".html"))) return "text/html; charset=utf-8";
  if (Name.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
  if (Name.endsWith(QLatin1String(".css"))) return "text/css; charset=utf-8";
  return "application/json; charset=utf-8";
}

// A file of the site with the base addresses filled in.
TReply SiteFile(const QString& Path) {
  QFile File(QStringLiteral(":/site/") + Path);
  if (Path.contains(QLatin1String("..")) || !File.open(QIODevice::ReadOnly)) return Refusal(404, "Not Found");
  QByteArray Body = File.readAll();
  const TNetSettings S = CurrentNetSettings();
  const std::pair<const char*, QString> Fills[] = {{"%VIDEO_SITE%", S.VideoSite},
                                                   {"%CDN%", S.Cdn},
                                                   {"%MAP_TILES%", S.MapTiles},
                                                   {"%MAP_IMAGERY%", S.MapImagery},
                                                   {"%GEOCODER%", S.Geocoder}};
  for (const auto& [Name, Value] : Fills) Body.replace(Name, Value.toUtf8());
  TReply R;
  R.ContentType = MimeTypeOf(Path);
  R.Body = Body;
  R.Extra = "Cache-Control: no-store\r\n";
  return R;
}

// The camera list last served: every connection that sends the same list
// shares these bytes, so many clients cost one copy.
QByteArray SharedCameraList(QByteArray Body) {
  static std::mutex Mutex;
  static QByteArray Last;
  std::lock_guard<std::mutex> Lock(Mutex);
  if (Body != Last) Last = std::move(Body);
  return Last;
}

// Whether Name is a link whose file lies outside Folder; such a link is
// reported once (until another one is found).
bool LinkLeavesFolder(const QFileInfo& Info, const QString& Folder, const QString& Name) {
  if (!Info.isSymLink()) return false;
  const QString Home = QFileInfo(Folder).canonicalFilePath();
  const QString Target = Info.canonicalFilePath();
  if (!Home.isEmpty() && !Target.isEmpty() && Target.startsWith(Home + QLatin1Char('/'))) return false;
  static std::mutex Mutex;
  static QString Reported;
  std::lock_guard<std::mutex> Lock(Mutex);
  const QString Key = Name + QLatin1Char('>') + Info.symLinkTarget();
  if (Key != Reported) {
    Reported = Key;
    LogError(QStringLiteral("MakerServerUnit.CameraList"),
             QStringLiteral("%1 links to a file outside the program folder (%2); the built-in list is served instead")
                 .arg(Name, Info.symLinkTarget()));
  }
  return true;
}

// The camera list: the user's own LiveCams.json from the program's folder,
// read afresh on every request, or the built-in (empty) list when there is
// none or it cannot be served. Its content is not checked here: the program
// reads it as it reads any camera list.
TReply CameraList() {
  try {
    const QString Folder = ProgramFolder();
    const QString Name = Folder + QLatin1Char('/') + QLatin1String(OwnCameraListFile);
    const QFileInfo Info(Name);
    if (!Folder.isEmpty() && Info.exists() && !LinkLeavesFolder(Info, Folder, Name)) {
      const auto Refuse = [&](const QString& Why) {
        LogError(QStringLiteral("MakerServerUnit.CameraList"),
                 QStringLiteral("%1 %2; the built-in list is served instead").arg(Name, Why));
      };
      QFile File(Name);
      // Only a plain file: opening a pipe would wait for a writer.
      if (!Info.isFile()) {
        Refuse(QStringLiteral("is not a file"));
      } else if (!File.open(QIODevice::ReadOnly)) {
        Refuse(QStringLiteral("cannot be read (%1)").arg(File.errorString()));
      } else if (File.size() > MaxOwnCameraList) {
        Refuse(QStringLiteral("is larger than %1 bytes").arg(MaxOwnCameraList));
      } else {
        // One byte past the size seen, so a file that grows meanwhile is
        // still caught by the limit.
        const QByteArray Body = File.read(File.size() + 1);
        if (File.error() != QFileDevice::NoError) {
          Refuse(QStringLiteral("cannot be read (%1)").arg(File.errorString()));
        } else if (Body.size() > MaxOwnCameraList) {
          Refuse(QStringLiteral("is larger than %1 bytes").arg(MaxOwnCameraList));
        } else {
          TReply R;
          R.ContentType = "application/json; charset=utf-8";
          R.Body = SharedCameraList(Body);
          R.Extra = "Cache-Control: no-store\r\n";
          return R;
        }
      }
    }
  } catch (...) {
    LogException(QStringLiteral("MakerServerUnit.CameraList"));
  }
  return SiteFile(QStringLiteral("ukraine-livecams"));
}

// The site's pages by path: /quorvane/html/<name> and /ukraine-livecams.
TReply Route(const QString& Path) {
  static const QString Pages = QStringLiteral("/quorvane/html/");
  if (Path == QLatin1String("/ukraine-livecams")) return CameraList();
  if (Path.startsWith(Pages)) {
    const QString Name = Path.mid(Pages.size());
    if (!Name.isEmpty() && !Name.contains(QLatin1Char('/'))) return SiteFile(QStringLiteral("quorvane/html/") + Name);
  }
  return Refusal(404, "Not Found");
}

// Answers one request head (request line and header lines, without the
// blank line). Only GET and HEAD without a body, addressed to Host, get a page.
TReply Answer(const QByteArray& Head, const QByteArray& Host, bool& HeadOnly) {
  const QList<QByteArray> Lines = Head.split('\n');
  const QList<QByteArray> Request = Lines.first().trimmed().split(' ');
  HeadOnly = Request.first() == "HEAD";
  if (Request.size() != 3 || !Request[2].startsWith("HTTP/1.")) return Refusal(400, "Bad Request");
  const QByteArray& Method = Request[0];
  const QByteArray& Target = Request[1];
  QList<QByteArray> Hosts;
  bool HasBody = false;
  for (qsizetype I = 1; I < Lines.size(); ++I) {
    const QByteArray Line = Lines[I].trimmed();
    const qsizetype Colon = Line.indexOf(':');
    if (Colon <= 0) return Refusal(400, "Bad Request");
    const QByteArray Name = Line.left(Colon).trimmed().toLower();
    const QByteArray Value = Line.mid(Colon + 1).trimmed();
    if (Name == "host") Hosts << Value.toLower();
    if (Name == "transfer-encoding" || (Name == "content-length" && Value != "0")) HasBody = true;
  }
  if (Method != "GET" && Method != "HEAD") {
    TReply R = Refusal(405, "Method Not Allowed");
    R.Extra = "Allow: GET, HEAD\r\n";
    return R;
  }
  if (HasBody) return Refusal(413, "Content Too Large");
  // Only our own address: a page of another site whose name was re-pointed
  // at 127.0.0.1 (DNS rebinding) sends its own name here.
  if (Hosts.size() != 1 || Hosts[0] != Host) return Refusal(421, "Misdirected Request");
  if (!Target.startsWith('/')) return Refusal(400, "Bad Request");
  return Route(QUrl::fromEncoded(Target).path(QUrl::FullyDecoded));
}

// One client connection: reads one request head, answers it, closes.
class TConnection : public QObject {
 public:
  TConnection(QTcpSocket* Socket, const QByteArray& Host, QObject* Parent)
      : QObject(Parent), FSocket(Socket), FHost(Host) {
    Socket->setParent(this);
    // The socket takes no more from the network at a time than one head.
    Socket->setReadBufferSize(MaxMakerRequestHead);
    connect(Socket, &QTcpSocket::readyRead, this, &TConnection::Read);
    connect(Socket, &QTcpSocket::bytesWritten, this, &TConnection::Written);
    connect(Socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&FTimer, &QTimer::timeout, this, &TConnection::Drop);
    FTimer.setSingleShot(true);
    FTimer.start(MakerRequestHeadTimeMs);
    FHeard.start();
    Read();
  }

  // How long the client has left this connection waiting for the rest of
  // its head since it last sent anything; bytes not yet read count as sent
  // just now. -1 once the head is complete.
  qint64 WaitingMs() const {
    if (FAnswered) return -1;
    int Unread = 0;
    if (FSocket->bytesAvailable() > 0 ||
        (::ioctl(int(FSocket->socketDescriptor()), FIONREAD, &Unread) == 0 && Unread > 0))
      return 0;
    return FHeard.elapsed();
  }

  void Drop() {
    FSocket->abort();
    deleteLater();
  }

 private:
  // A failure while answering (out of memory, a file that cannot be read)
  // drops the connection; the server goes on.
  void Read() {
    try {
      if (FAnswered) {
        Discard();
        return;
      }
      const QByteArray Got = FSocket->read(MaxMakerRequestHead + 4 - FBuffer.size());
      if (Got.isEmpty()) return;
      FHeard.start();
      FBuffer += Got;
      const qsizetype End = FBuffer.indexOf("\r\n\r\n");
      if (End > MaxMakerRequestHead || (End < 0 && FBuffer.size() > MaxMakerRequestHead)) {
        Send(Refusal(431, "Request Header Fields Too Large"), false);
      } else if (End >= 0) {
        bool HeadOnly = false;
        const TReply R = Answer(FBuffer.left(End).replace('\r', QByteArray()), FHost, HeadOnly);
        Send(R, HeadOnly);
      }
    } catch (...) {
      LogException(QStringLiteral("MakerServerUnit.Read"));
      Drop();
    }
  }

  void Send(const TReply& R, bool HeadOnly) {
    FAnswered = true;
    FBuffer.clear();
    QByteArray Out = "HTTP/1.1 " + QByteArray::number(R.Status) + ' ' + R.Reason + "\r\n";
    Out += "Content-Type: " + R.ContentType + "\r\n";
    Out += "Content-Length: " + QByteArray::number(R.Body.size()) + "\r\n";
    Out += R.Extra;
    Out += "Connection: close\r\n\r\n";
    FSocket->write(Out);
    if (!HeadOnly) FBody = R.Body;  // shared with the reply, not copied
    FTimer.start(MakerAnswerTimeMs);
    Feed();
    Discard();
  }

  // The body goes out a piece at a time as the client takes it, so a client
  // that reads slowly or not at all holds no copy of a large body.
  void Feed() {
    while (FSent < FBody.size() && FSocket->bytesToWrite() < MakerSendChunk) {
      const qint64 Piece = std::min<qint64>(MakerSendChunk, FBody.size() - FSent);
      FSocket->write(FBody.constData() + FSent, Piece);
      FSent += Piece;
    }
    if (FSent >= FBody.size()) {
      FBody = QByteArray();
      FSent = 0;
    }
  }

  // Once the answer is out, our side is shut so that the client sees its end;
  // the socket closes when the client closes its side.
  void Written() {
    Feed();
    if (!FAnswered || FShut || !FBody.isEmpty() || FSocket->bytesToWrite() > 0) return;
    FShut = true;
    ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
  }

  // What a client sends after its head (a body it should not have sent) is
  // read and dropped, up to MaxMakerDiscard bytes: closing with unread data
  // would reset the connection under the answer. Past that it is dropped.
  void Discard() {
    char Scrap[4096];
    qint64 Got = 0;
    while ((Got = FSocket->read(Scrap, sizeof Scrap)) > 0) {
      FDiscarded += Got;
      if (FDiscarded > MaxMakerDiscard) {
        Drop();
        return;
      }
    }
  }

  QTcpSocket* FSocket;
  QByteArray FHost;
  QByteArray FBuffer;
  QByteArray FBody;  // what is left of the body to send, from FSent on
  qint64 FSent = 0;
  QTimer FTimer;
  QElapsedTimer FHeard;  // since the client last sent a part of its head
  qint64 FDiscarded = 0;
  bool FAnswered = false;
  bool FShut = false;
};

class TMakerServer : public QTcpServer {
 protected:
  void incomingConnection(qintptr Handle) override {
    auto* Socket = new QTcpSocket;
    if (!Socket->setSocketDescriptor(Handle) || (FOpen.size() >= MaxMakerConnections && !MakeRoom())) {
      Socket->abort();
      delete Socket;
      return;
    }
    auto* Connection = new TConnection(Socket, QByteArray("127.0.0.1:") + QByteArray::number(serverPort()), this);
    FOpen.push_back(Connection);
    connect(Connection, &QObject::destroyed, this, [this, Connection] { FOpen.removeOne(Connection); });
  }

 private:
  // Drops the connection that has waited longest for the rest of its head,
  // so that idle clients cannot shut others out for the whole head time
  // (whoever keeps re-opening only pushes out its own idle ones, while a
  // head that arrives, even slowly, keeps its place). False when every open
  // connection has its head.
  bool MakeRoom() {
    TConnection* Longest = nullptr;
    qint64 LongestMs = -1;
    for (TConnection* Connection : FOpen) {
      const qint64 Ms = Connection->WaitingMs();
      if (Ms > LongestMs) {
        Longest = Connection;
        LongestMs = Ms;
      }
    }
    if (Longest == nullptr) return false;
    FOpen.removeOne(Longest);
    Longest->Drop();
    return true;
  }

  QList<TConnection*> FOpen;  // counted until destroyed, or until pushed out
};

class TMakerServerThread : public QThread {
 public:
  std::promise<int> Port;

 protected:
  void run() override {
    int Listening = 0;
    {
      TMakerServer Server;
      if (Server.listen(QHostAddress::LocalHost, 0)) Listening = Server.serverPort();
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
  {
    std::lock_guard<std::mutex> Lock(FolderMutex);
    ServedFolder = AppDir;
  }
  if (!Settings.MakerServer.isEmpty()) {
    return WithoutTrailingSlashes(Settings.MakerServer);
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
