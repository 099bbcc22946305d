#include "app/SingleInstanceUnit.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "stores/LogUnit.h"

namespace {
const QByteArray MessageHeader = QByteArrayLiteral("quorvane-1\n");
const QByteArray Answer = QByteArrayLiteral("ok\n");
const QString LogContext = QStringLiteral("TSingleInstance");
// How long a second start looks for the running copy's server (it may be
// between taking the lock and listening) and waits for each step after.
constexpr int FindServerMs = 5000;
constexpr int StepMs = 3000;
// How long the running copy gives a connection to deliver its message.
constexpr int ReadMs = 3000;
// Unix socket paths stop at 108 bytes with the terminating zero.
constexpr int SocketPathLimit = 100;
}  // namespace

QString InstanceServerName(const QString& Folder) {
  QString Path = QFileInfo(Folder).canonicalFilePath();
  if (Path.isEmpty()) Path = QDir::cleanPath(QDir(Folder).absolutePath());
  const QByteArray Hash = QCryptographicHash::hash(Path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString Name = QStringLiteral("quorvane-") + QString::fromLatin1(Hash);
  // The user's own runtime folder keeps other users from the name; a bare
  // name lands in the temporary folder.
  const QString Runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (!Runtime.isEmpty() && QFileInfo(Runtime).isDir()) {
    const QString Full = QDir(Runtime).filePath(Name);
    if (Full.toLocal8Bit().size() <= SocketPathLimit) return Full;
  }
  return Name;
}

QByteArray InstanceMessage(const QString& Address) { return MessageHeader + Address.toUtf8() + '\n'; }

std::optional<QString> ParseInstanceMessage(const QByteArray& Bytes) {
  if (Bytes.size() > InstanceMessageLimit || !Bytes.startsWith(MessageHeader) || !Bytes.endsWith('\n'))
    return std::nullopt;
  const QByteArray Body = Bytes.mid(MessageHeader.size(), Bytes.size() - MessageHeader.size() - 1);
  if (Body.contains('\n')) return std::nullopt;
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString Address = Decoder(Body);
  if (Decoder.hasError() || Address.size() > InstanceAddressLimit) return std::nullopt;
  return Address;
}

bool IsAcceptableAddress(const QString& Text) {
  if (Text.isEmpty() || Text.size() > InstanceAddressLimit || Text.trimmed() != Text) return false;
  for (const QChar C : Text)
    if (!C.isPrint()) return false;
  // A path or a file is not a player's input, whatever the box would do
  // with it.
  if (Text.startsWith(QLatin1Char('/')) || Text.startsWith(QLatin1Char('~')) || Text.startsWith(QLatin1Char('.')) ||
      Text.startsWith(QLatin1Char('\\')))
    return false;
  const QUrl Url(Text, QUrl::StrictMode);
  const QString Scheme = Url.scheme().toLower();
  if (Text.contains(QLatin1Char(':')) && Url.isValid() && !Scheme.isEmpty() && Scheme != QLatin1String("http") &&
      Scheme != QLatin1String("https")) {
    // "host:port/path" parses with the host as its scheme; a real scheme
    // (file:, javascript:, data:, ...) is followed by no digit.
    const QString Rest = Text.mid(Scheme.size() + 1);
    if (Rest.isEmpty() || !Rest.at(0).isDigit()) return false;
  }
  return !QUrl::fromUserInput(Text).isLocalFile();
}

TSingleInstance::TSingleInstance(const QString& Folder, QObject* Parent)
    : QObject(Parent), FFolder(Folder), FServerName(InstanceServerName(Folder)) {}

TSingleInstance::~TSingleInstance() {
  try {
    if (FServer != nullptr) FServer->close();
    if (FLock) FLock->unlock();
  } catch (...) {
  }
}

TSingleInstance::TRole TSingleInstance::Claim(const QString& Address) {
  try {
    FLock = std::make_unique<QLockFile>(QDir(FFolder).filePath(QStringLiteral("Quorvane.lock")));
    // Only a dead holder makes the lock stale (the process check also sees a
    // number taken by another program), never the lock's age: the running
    // copy keeps it for as long as it runs.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
      if (!Listen())
        WriteLog(TLogKind::lkError, LogContext, QStringLiteral("later starts cannot reach this copy: ") +
                                                    (FServer != nullptr ? FServer->errorString() : QString()));
      return TRole::rRunning;
    }
    if (FLock->error() != QLockFile::LockFailedError) {
      WriteLog(TLogKind::lkError, LogContext, QStringLiteral("cannot use the lock file of %1").arg(FFolder));
      FLock.reset();
      return TRole::rRunning;
    }
    FLock.reset();
    return HandOver(Address);
  } catch (...) {
    LogException(LogContext);
    return TRole::rRunning;
  }
}

bool TSingleInstance::Listen() {
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->setMaxPendingConnections(4);
  // Holding the lock, any socket of that name is a dead copy's leftover.
  QLocalServer::removeServer(FServerName);
  if (!FServer->listen(FServerName)) return false;
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
  return true;
}

TSingleInstance::TRole TSingleInstance::HandOver(const QString& Address) {
  QLocalSocket Socket;
  const QDeadlineTimer Finding(FindServerMs);
  for (;;) {
    Socket.connectToServer(FServerName);
    if (Socket.waitForConnected(500)) break;
    Socket.abort();
    if (Finding.hasExpired()) {
      WriteLog(TLogKind::lkError, LogContext,
               QStringLiteral("another copy holds %1 but does not answer: %2").arg(FFolder, Socket.errorString()));
      return TRole::rFailed;
    }
    QThread::msleep(100);
  }
  Socket.write(InstanceMessage(Address));
  QByteArray Reply;
  const QDeadlineTimer Waiting(StepMs);
  bool Written = Socket.waitForBytesWritten(StepMs);
  while (Written && Reply.size() < Answer.size() && !Waiting.hasExpired() &&
         (Socket.bytesAvailable() > 0 || Socket.waitForReadyRead(int(std::max<qint64>(1, Waiting.remainingTime())))))
    Reply += Socket.read(Answer.size() - Reply.size());
  Socket.abort();
  if (Reply != Answer) {
    WriteLog(TLogKind::lkError, LogContext, QStringLiteral("the running copy in %1 did not take the request").arg(FFolder));
    return TRole::rFailed;
  }
  WriteLog(TLogKind::lkInfo, LogContext,
           Address.isEmpty() ? QStringLiteral("handed over to the running copy")
                             : QStringLiteral("handed over to the running copy: ") + Address);
  return TRole::rHandedOver;
}

void TSingleInstance::Accept() {
  try {
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
      Socket->setParent(this);
      Socket->setReadBufferSize(InstanceMessageLimit + 1);
      // A connection that does not deliver its message in time is cut.
      QPointer<QLocalSocket> Guard(Socket);
      QTimer::singleShot(ReadMs, this, [Guard] {
        if (Guard) Guard->abort();
      });
      connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
      connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { Read(Socket); });
    }
  } catch (...) {
    LogException(LogContext);
  }
}

void TSingleInstance::Read(QLocalSocket* Socket) {
  try {
    QByteArray Bytes = Socket->property("quorvane-message").toByteArray();
    Bytes += Socket->read(InstanceMessageLimit + 1 - Bytes.size());
    const auto Refuse = [&](const QString& Why) {
      WriteLog(TLogKind::lkError, LogContext, QStringLiteral("a message from a later start refused: ") + Why);
      Socket->abort();
    };
    if (Bytes.size() > InstanceMessageLimit) return Refuse(QStringLiteral("too long"));
    if (!MessageHeader.startsWith(Bytes.left(MessageHeader.size()))) return Refuse(QStringLiteral("unknown kind"));
    // Complete once the line after the header has ended.
    if (Bytes.size() <= MessageHeader.size() || !Bytes.endsWith('\n') ||
        Bytes.indexOf('\n', MessageHeader.size()) != Bytes.size() - 1) {
      if (Bytes.indexOf('\n', MessageHeader.size()) >= 0) return Refuse(QStringLiteral("more than one line"));
      Socket->setProperty("quorvane-message", Bytes);
      return;
    }
    const std::optional<QString> Address = ParseInstanceMessage(Bytes);
    if (!Address) return Refuse(QStringLiteral("malformed"));
    Socket->setProperty("quorvane-message", QVariant());
    Socket->write(Answer);
    Socket->flush();
    Socket->disconnectFromServer();
    QString Accepted = *Address;
    if (!Accepted.isEmpty() && !IsAcceptableAddress(Accepted)) {
      WriteLog(TLogKind::lkError, LogContext, QStringLiteral("not an address for a player: ") + Accepted.left(80));
      Accepted.clear();
    }
    emit Activated(Accepted);
  } catch (...) {
    LogException(LogContext);
  }
}
