#include "app/SingleInstanceUnit.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include "players/LayoutUnit.h"
#include "core/AppStateUnit.h"
#include "players/PlayerInputUnit.h"
#include "stores/LogUnit.h"

namespace {
const QByteArray MessageHeader = QByteArrayLiteral("quorvane-1\n");
const QByteArray LayoutHeader = QByteArrayLiteral("quorvane-2\n");
// The longest layout name a message carries.
constexpr int InstanceLayoutLimit = 16;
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
// An empty or unreadable lock younger than this may be a copy's that is
// writing it.
constexpr qint64 UnreadableLockMs = 5000;

QString LockPath(const QString& Folder) { return QDir(Folder).filePath(QStringLiteral("Quorvane.lock")); }
}  // namespace

QString InstanceServerName(const QString& Folder) {
  QString Path = QFileInfo(Folder).canonicalFilePath();
  if (Path.isEmpty()) Path = QDir::cleanPath(QDir(Folder).absolutePath());
  const QByteArray Hash = QCryptographicHash::hash(Path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString Name = QStringLiteral("quorvane-") + QString::fromLatin1(Hash);
  // Only a folder of the user's own keeps other users from the name: Qt
  // gives XDG_RUNTIME_DIR or its own "runtime-<user>" in the temporary
  // folder (made if need be) only when the user owns it with mode 0700, and
  // nothing otherwise. A shared folder is never used.
  const QString Runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (Runtime.isEmpty()) return QString();
  const QString Full = QDir(Runtime).filePath(Name);
  return Full.toLocal8Bit().size() <= SocketPathLimit ? Full : QString();
}

QByteArray InstanceMessage(const QString& Address, const QString& Layout) {
  if (Layout.isEmpty()) return MessageHeader + Address.toUtf8() + '\n';
  return LayoutHeader + Address.toUtf8() + '\n' + Layout.toUtf8() + '\n';
}

std::optional<TInstanceRequest> ParseInstanceRequest(const QByteArray& Bytes) {
  // The header alone is no message: the address line, empty or not, ends
  // it; the second kind has the layout's line after it.
  const bool WithLayout = Bytes.startsWith(LayoutHeader);
  const QByteArray& Header = WithLayout ? LayoutHeader : MessageHeader;
  if (Bytes.size() > InstanceMessageLimit || Bytes.size() <= Header.size() || !Bytes.startsWith(Header) ||
      !Bytes.endsWith('\n'))
    return std::nullopt;
  const QList<QByteArray> Lines = Bytes.mid(Header.size(), Bytes.size() - Header.size() - 1).split('\n');
  if (Lines.size() != (WithLayout ? 2 : 1)) return std::nullopt;
  TInstanceRequest Request;
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  Request.Address = Decoder(Lines[0]);
  if (WithLayout) Request.Layout = Decoder(Lines[1]);
  if (Decoder.hasError() || Request.Address.size() > InstanceAddressLimit ||
      Request.Layout.size() > InstanceLayoutLimit || (WithLayout && Request.Layout.isEmpty()))
    return std::nullopt;
  return Request;
}

std::optional<QString> ParseInstanceMessage(const QByteArray& Bytes) {
  const std::optional<TInstanceRequest> Request = ParseInstanceRequest(Bytes);
  if (!Request) return std::nullopt;
  return Request->Address;
}

bool IsAcceptableAddress(const QString& Text) {
  if (Text.isEmpty() || Text.size() > InstanceAddressLimit || Text.trimmed() != Text) return false;
  // Line and paragraph separators count as printable, but end a line in a
  // script or a page.
  for (const QChar C : Text)
    if (!C.isPrint() || C.category() == QChar::Separator_Line || C.category() == QChar::Separator_Paragraph)
      return false;
  // A path or a file is not a player's input, whatever the box would do
  // with it.
  if (Text.startsWith(QLatin1Char('/')) || Text.startsWith(QLatin1Char('~')) || Text.startsWith(QLatin1Char('.')) ||
      Text.startsWith(QLatin1Char('\\')))
    return false;
  // Decided on what a player opens for it: a video by its ID, or a page.
  if (Text.size() == VideoIDLength) return IsSafeVideoID(Text);
  return !WebPageAddress(Text).isEmpty();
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

TSingleInstance::TRole TSingleInstance::Claim(const QString& Address, const QString& Layout) {
  try {
    FLock = std::make_unique<QLockFile>(LockPath(FFolder));
    // Only a dead holder makes the lock stale to QLockFile (the process
    // check also sees a number taken by another program), never the lock's
    // age: the running copy keeps it for as long as it runs.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) return Run();
    if (FLock->error() != QLockFile::LockFailedError) {
      WriteLog(TLogKind::lkError, LogContext, QStringLiteral("cannot use the lock file of %1").arg(FFolder));
      FLock.reset();
      return TRole::rRunning;
    }
    QString Unanswered;
    const TRole Role = HandOver(Address, Layout, &Unanswered);
    if (Role == TRole::rHandedOver) {
      FLock.reset();
      return Role;
    }
    // No copy answered: a lock that QLockFile keeps for good (empty,
    // unreadable, another host's) goes when no live copy holds it.
    const QString Stale = StaleLock();
    if (!Stale.isEmpty() && TakeOver()) {
      WriteLog(TLogKind::lkInfo, LogContext,
               QStringLiteral("took over the lock of %1 (%2; no copy answered: %3)").arg(FFolder, Stale, Unanswered));
      return Run();
    }
    WriteLog(TLogKind::lkError, LogContext,
             QStringLiteral("another copy holds %1 but does not answer: %2").arg(FFolder, Unanswered));
    FLock.reset();
    return TRole::rFailed;
  } catch (...) {
    LogException(LogContext);
    return TRole::rRunning;
  }
}

TSingleInstance::TRole TSingleInstance::Run() {
  const QString Problem = Listen();
  if (!Problem.isEmpty())
    WriteLog(TLogKind::lkError, LogContext, QStringLiteral("later starts cannot reach this copy: ") + Problem);
  return TRole::rRunning;
}

QString TSingleInstance::Listen() {
  if (FServerName.isEmpty()) return QStringLiteral("no private runtime folder for its local server");
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->setMaxPendingConnections(4);
  // Holding the lock, any socket of that name is a dead copy's leftover.
  QLocalServer::removeServer(FServerName);
  if (!FServer->listen(FServerName)) return FServer->errorString();
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
  return QString();
}

TSingleInstance::TRole TSingleInstance::HandOver(const QString& Address, const QString& Layout,
                                                QString* Unanswered) {
  if (FServerName.isEmpty()) {
    *Unanswered = QStringLiteral("no private runtime folder for the local server");
    return TRole::rFailed;
  }
  QLocalSocket Socket;
  const QDeadlineTimer Finding(FindServerMs);
  for (;;) {
    Socket.connectToServer(FServerName);
    if (Socket.waitForConnected(500)) break;
    Socket.abort();
    if (Finding.hasExpired()) {
      *Unanswered = Socket.errorString();
      return TRole::rFailed;
    }
    QThread::msleep(100);
  }
  // The address may carry what only this user should see: a server that
  // runs as someone else gets nothing.
  ucred Peer{};
  socklen_t Size = sizeof(Peer);
  const bool Known = ::getsockopt(int(Socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0;
  if (!Known || Peer.uid != ::geteuid()) {
    Socket.abort();
    *Unanswered = (Known ? QStringLiteral("the local server %1 runs as another user (uid %2)")
                               .arg(FServerName)
                               .arg(qint64(Peer.uid))
                         : QStringLiteral("cannot tell who runs the local server %1").arg(FServerName)) +
                  QStringLiteral("; nothing sent");
    return TRole::rFailed;
  }
  Socket.write(InstanceMessage(Address, Layout));
  QByteArray Reply;
  const QDeadlineTimer Waiting(StepMs);
  bool Written = Socket.waitForBytesWritten(StepMs);
  while (Written && Reply.size() < Answer.size() && !Waiting.hasExpired() &&
         (Socket.bytesAvailable() > 0 || Socket.waitForReadyRead(int(std::max<qint64>(1, Waiting.remainingTime())))))
    Reply += Socket.read(Answer.size() - Reply.size());
  Socket.abort();
  if (Reply != Answer) {
    *Unanswered = QStringLiteral("it did not take the request");
    return TRole::rFailed;
  }
  WriteLog(TLogKind::lkInfo, LogContext,
           Address.isEmpty() ? QStringLiteral("handed over to the running copy")
                             : QStringLiteral("handed over to the running copy: ") + Address);
  return TRole::rHandedOver;
}

QString TSingleInstance::StaleLock() const {
  const QFileInfo File(LockPath(FFolder));
  qint64 Pid = 0;
  QString Host, Program;
  if (!FLock->getLockInfo(&Pid, &Host, &Program)) {
    // A copy writes its lock right after making it; one that stays empty
    // was cut short (a power cut at start-up).
    if (!File.exists()) return QStringLiteral("its holder has let it go");
    if (qAbs(File.lastModified().msecsTo(QDateTime::currentDateTime())) < UnreadableLockMs) return QString();
    return File.size() == 0 ? QStringLiteral("empty") : QStringLiteral("unreadable");
  }
  if (!Host.isEmpty() && Host != QSysInfo::machineHostName())
    return QStringLiteral("written on host %1 by process %2").arg(Host).arg(Pid);
  // A live holder keeps a file lock on it (TakeOver finds out).
  return QStringLiteral("written by process %1, which holds it no more").arg(Pid);
}

bool TSingleInstance::TakeOver() {
  // A live holder keeps a file lock on the lock file for as long as it runs
  // (on this host, and on another where the file system passes locks on):
  // removing it then fails. Two starts never remove it both (the removal
  // lock is QLockFile's own).
  QLockFile Removal(LockPath(FFolder) + QStringLiteral(".rmlock"));
  if (!Removal.tryLock(0)) return false;
  FLock->removeStaleLockFile();
  return FLock->tryLock(0);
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
    // The kind is known once its header has come (both are as long).
    const QByteArray Start = Bytes.left(MessageHeader.size());
    const bool WithLayout = LayoutHeader.startsWith(Start);
    if (!WithLayout && !MessageHeader.startsWith(Start)) return Refuse(QStringLiteral("unknown kind"));
    // Complete once its lines after the header (one, or two with a layout)
    // have ended.
    const int Wanted = WithLayout ? 2 : 1;
    const int Lines = Bytes.size() <= MessageHeader.size() ? 0 : int(Bytes.mid(MessageHeader.size()).count('\n'));
    if (Lines > Wanted || (Lines == Wanted && !Bytes.endsWith('\n')))
      return Refuse(WithLayout ? QStringLiteral("more than two lines") : QStringLiteral("more than one line"));
    if (Lines < Wanted) {
      Socket->setProperty("quorvane-message", Bytes);
      return;
    }
    const std::optional<TInstanceRequest> Request = ParseInstanceRequest(Bytes);
    if (!Request) return Refuse(QStringLiteral("malformed"));
    Socket->setProperty("quorvane-message", QVariant());
    Socket->write(Answer);
    Socket->flush();
    Socket->disconnectFromServer();
    QString Accepted = Request->Address;
    if (!Accepted.isEmpty() && !IsAcceptableAddress(Accepted)) {
      WriteLog(TLogKind::lkError, LogContext, QStringLiteral("not an address for a player: ") + Accepted.left(80));
      Accepted.clear();
    }
    if (!Request->Layout.isEmpty()) {
      if (FindLayout(Request->Layout) != nullptr)
        emit LayoutAsked(FindLayout(Request->Layout)->Name);
      else
        WriteLog(TLogKind::lkError, LogContext, QStringLiteral("no such layout: ") + Request->Layout.left(16));
    }
    emit Activated(Accepted);
  } catch (...) {
    LogException(LogContext);
  }
}
