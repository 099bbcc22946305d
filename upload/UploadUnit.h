#pragma once
// The periodic picture's upload: a worker thread (TFTPClass) that waits for
// an upload request and sends the saved picture to the FTP server of the
// "FTP" settings, on libcurl's FTP client.
//
// The connection is always explicit TLS (RFC 4217): the client asks for
// AUTH TLS before it logs in, and TLS is required on the control and the
// data connection. A server that does not offer TLS gets nothing, not even
// the user name; the upload fails and is logged. TLS 1.2 or later, and the
// server's certificate and host name are verified against the system's CA
// store, or only against the CA certificates of the FTP setting CAFile when
// it names a file. There is no way to skip the verification.
//
// The password is only ever in memory: it goes to libcurl as the password
// of the login, never into an address, the log or an error text.

#include <QDateTime>
#include <QString>
#include <QThread>
#include <atomic>
#include <stdexcept>

// Raised by the picture save when FTP uploading is enabled (main thread);
// taken (cleared) by the upload worker when it starts the upload.
extern std::atomic<bool> UploadRequest;

// The picture the save writes and the upload sends: the file-name part of
// the FTP setting SrcFilename ("Quorvane.jpg" when it has none) in AppDir.
QString UploadPictureFile(const QString& SrcFilename);

// An upload that did not complete: what() for the log (libcurl's reason and
// the server), Reason() for the user, short and plain ("login refused
// (530)", "cannot connect", "server did not answer (60 s)"). Neither ever
// holds the password.
class TFtpError : public std::runtime_error {
 public:
  TFtpError(const QString& Reason, const std::string& Details) : std::runtime_error(Details), FReason(Reason) {}
  const QString& Reason() const { return FReason; }

 private:
  QString FReason;
};

// How the last upload went, as the FTP settings page and the tray icon's
// tooltip show it.
struct TUploadResult {
  QDateTime Time;  // when it ended; not valid: no upload yet
  bool Ok = false;
  QString Reason;  // a failure's short reason (TFtpError::Reason)
};
// "Last upload hh:nn:ss OK", "Last upload hh:nn:ss failed: <reason>", or
// "No upload yet" before the first one (the user's time separator).
QString UploadResultText(const TUploadResult& Result);

// One upload's configuration: a plain copy of the settings, taken on the
// main thread.
struct TFtpJob {
  QString Host;
  int Port = 21;  // 0 or less: 21
  QString UserName;
  QString Password;
  QString DestFolder;    // changed to before the store; empty: the login folder
  QString DestFilename;  // the name on the server; an existing file is replaced
  QString SrcFilename;   // the local file, full path
  QString CAFile;        // empty: the system's CA store
};

// Limits of one upload.
struct TFtpLimits {
  // No answer on the control connection and no data moved on the data
  // connection for this long ends the upload (whole seconds; rounded up).
  int ReadTimeoutMs = 60000;
  int ConnectTimeoutMs = 30000;
  // The whole upload, however slowly a server reads.
  int DeadlineMs = 5 * 60 * 1000;
  // Larger local files are refused before anything is sent.
  qint64 MaxFileSize = 64ll * 1024 * 1024;
};

// How often a transfer looks at its cancel flag and AppClosing.
constexpr int FtpPollIntervalMs = 20;

// One upload, on the calling thread: reads the local file whole, connects,
// negotiates TLS, logs in, changes to DestFolder (skipped when empty), stores
// the file as DestFilename in binary over a passive data connection and
// disconnects. Throws TFtpError on any failure; the message names the step
// or libcurl's reason and the server, never the password, and its Reason
// says it in a few words. Gives up once
// Cancelled or AppClosing is set (message "cancelled"): within one poll
// while it moves data, within a second while it waits for the server's last
// answer.
void UploadFile(const TFtpJob& Job, const TFtpLimits& Limits, const std::atomic<bool>& Cancelled);

// The upload worker. Created not running; Start runs it. The worker reads
// the settings only inside calls it hands to the main thread and waits for
// (through Synchronize with this object as the context, so the object must
// live on the main thread). Every PollIntervalMs it evaluates its conditions
// (IsDebug, FTP Enabled, user name and password set); while they hold it
// takes a pending UploadRequest and uploads (UploadToSite). A request made
// while the conditions do not hold stays pending. Success writes the debug
// entry "Image uploaded" with the destination file name (memo only); each
// failure writes one "TFTPClass.UploadToSite" error entry; nothing is
// retried (the next save makes a new request). Either way the result then
// goes to the main thread (LastResult, Finished); an upload ended by the
// worker's stop has none.
//
// The loop ends once AppClosing is set or Terminate is called. Neither the
// destructor nor Terminate ever waits on the main thread: a main-thread call
// the worker is waiting for is dropped, and a running transfer ends within a
// second, so the main thread may destroy the worker at any time.
class TFTPClass : public QThread {
  Q_OBJECT
 public:
  static constexpr int PollIntervalMs = 250;

  explicit TFTPClass(QObject* Parent = nullptr);
  // Terminate, then waits until the thread has ended.
  ~TFTPClass() override;
  TFTPClass(const TFTPClass&) = delete;
  TFTPClass& operator=(const TFTPClass&) = delete;

  void Start() { start(); }
  // Asks the loop and a running transfer to end; does not wait.
  void Terminate() { FStop = true; }

  // The conditions as last evaluated.
  bool Enabled() const { return FEnabled; }
  // Main thread: how the last upload went (Time not valid before the first).
  const TUploadResult& LastResult() const { return FLastResult; }

  // Set before Start (tests shorten the read time-out).
  TFtpLimits Limits;

 signals:
  // Main thread, after each upload: its result (also LastResult now).
  void Finished(const TUploadResult& Result);

 protected:
  void run() override { Execute(); }

 private:
  // The worker's body.
  void Execute();
  // Main thread: the conditions, from the settings.
  bool Conditions() const;
  // Main thread: this upload's configuration, from the settings; false
  // (logged under "TFTPClass.InitFTP") when it cannot be read.
  bool InitFTP();
  // Worker: one upload of the request just taken.
  void UploadToSite();
  bool Stopping() const;
  // Sleeps Ms, waking early when stopping.
  void Pause(int Ms) const;

  std::atomic<bool> FStop{false};
  std::atomic<bool> FEnabled{false};
  TFtpJob FJob;  // filled by InitFTP, emptied after the upload
  TUploadResult FLastResult;  // main thread
};
