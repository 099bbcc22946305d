#pragma once
// One running copy per program folder. The first copy started on a folder
// holds the folder's lock file ("Quorvane.lock") and listens on a local
// server named after the folder, in a folder only the user can enter; a
// later start on the same folder finds the lock taken, makes sure the server
// is one of the same user's, sends the running copy a short message (the
// address it was given on the command line, if any) and ends. When no copy
// answers, a lock no live copy can hold (its holder died, it was written on
// another host, or it is empty or unreadable and not new) is taken over.
// Copies on other folders never meet.
//
// The message: "quorvane-1\n" + the address + "\n", UTF-8, at most
// InstanceMessageLimit bytes; the running copy answers "ok\n". It carries
// nothing but a text a user could have typed into a player's box.
// Main thread only.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The largest message, in bytes, and the longest address, in characters.
constexpr int InstanceMessageLimit = 8192;
constexpr int InstanceAddressLimit = 2048;

// The local server's name for a program folder: "quorvane-" and a hash of
// the folder's canonical path, in the user's runtime folder
// (QStandardPaths::RuntimeLocation, which Qt uses only when the user owns it
// and only the user may enter it, mode 0700), at most 100 bytes; empty when
// there is no such folder or the name would be longer.
QString InstanceServerName(const QString& Folder);
// What a later start asks of the running copy: an address for a player and
// a layout of the wall (either may be empty).
struct TInstanceRequest {
  QString Address;
  QString Layout;
};

// The message a second start sends: "quorvane-1\n", the address and "\n";
// with a layout "quorvane-2\n", the address, "\n", the layout's name and
// "\n" (a copy that knows only the first kind refuses the second).
QByteArray InstanceMessage(const QString& Address, const QString& Layout = QString());
// The request in a complete message of either kind; nothing when Bytes is
// not one well-formed message.
std::optional<TInstanceRequest> ParseInstanceRequest(const QByteArray& Bytes);
// The address in a complete message (empty when it carries none: the header
// and an empty line); nothing when Bytes is not one well-formed message of
// this version.
std::optional<QString> ParseInstanceMessage(const QByteArray& Bytes);
// Whether Text may go to a player: one line of printable text (no line or
// paragraph separator), at most InstanceAddressLimit characters, no local
// path, and what a player makes of it is safe: VideoIDLength characters are
// a video ID and must be a plain one (IsSafeVideoID); any other text must be
// a web address by WebPageAddress (camera pages and video URLs are too).
bool IsAcceptableAddress(const QString& Text);

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class TRole {
    rRunning,     // this copy runs (it holds the folder, or the lock could not be used at all)
    rHandedOver,  // another copy runs on the folder and has taken the message
    rFailed       // another copy holds the folder but did not answer
  };

  explicit TSingleInstance(const QString& Folder, QObject* Parent = nullptr);
  ~TSingleInstance() override;
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Takes the folder's lock and listens, or hands Address over to the copy
  // that holds it, or takes over a lock no live copy holds. Nothing is sent
  // to a server of another user. Failures are logged under
  // "TSingleInstance"; nothing throws. Without a server name (see
  // InstanceServerName) this copy runs unreachable and a later start fails.
  TRole Claim(const QString& Address, const QString& Layout = QString());

 signals:
  // A later start asked this copy to come to the front; Address is what it
  // was given (empty: nothing, or nothing acceptable).
  void Activated(const QString& Address);
  // ... and asked for layout Name of the wall (a known one), just before.
  void LayoutAsked(const QString& Name);

 private:
  TRole Run();
  QString Listen();
  TRole HandOver(const QString& Address, const QString& Layout, QString* Unanswered);
  QString StaleLock() const;
  bool TakeOver();
  void Accept();
  void Read(QLocalSocket* Socket);

  QString FFolder;
  QString FServerName;
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
};
