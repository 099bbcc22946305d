#include "upload/UploadUnit.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "core/DateTimeUnit.h"
#include "core/SynchronizeUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "stores/LogUnit.h"

std::atomic<bool> UploadRequest{false};

QString UploadPictureFile(const QString& SrcFilename) {
  // Only a file name: the upload file stays in the program's folder.
  QString Name = QFileInfo(SrcFilename).fileName();
  if (Name.isEmpty()) Name = QStringLiteral("Quorvane.jpg");
  return AppDir + QLatin1Char('/') + Name;
}

QString UploadResultText(const TUploadResult& Result) {
  if (!Result.Time.isValid()) return QStringLiteral("No upload yet");
  const QString Head = QStringLiteral("Last upload ") + FormatDateTime(QStringLiteral("hh:nn:ss"), Result.Time);
  return Result.Ok ? Head + QStringLiteral(" OK") : Head + QStringLiteral(" failed: ") + Result.Reason;
}

namespace {

using Clock = std::chrono::steady_clock;

// The picture being sent.
struct TSource {
  const QByteArray* Data = nullptr;
  qint64 Offset = 0;
};

size_t ReadSource(char* Buffer, size_t Size, size_t Count, void* User) {
  auto* S = static_cast<TSource*>(User);
  const qint64 Left = S->Data->size() - S->Offset;
  const qint64 Bytes = std::min<qint64>(Left, qint64(Size * Count));
  if (Bytes <= 0) return 0;
  std::memcpy(Buffer, S->Data->constData() + S->Offset, size_t(Bytes));
  S->Offset += Bytes;
  return size_t(Bytes);
}

// libcurl's progress call: non-zero ends the transfer. libcurl makes it
// also while it waits, blocking, for the server's last answer after the
// data (at least once a second), where the poll loop below never runs.
int AbortWhenStopped(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(User))() ? 1 : 0;
}

// Whole seconds, at least one: libcurl's FTP time-outs count seconds.
long Seconds(int Ms) { return std::max(1L, long((qint64(Ms) + 999) / 1000)); }

// The address of the file on the server, without credentials. libcurl
// decodes the path and, with a single CWD, changes to everything before
// its last slash: every character of the folder and the name is encoded, so
// ";type=" and the like are names and nothing else. Control characters are
// refused by libcurl itself.
QByteArray FileAddress(const TFtpJob& Job) {
  const QString Host = Job.Host.trimmed();
  if (Host.isEmpty()) throw TFtpError(QStringLiteral("no server set"), "no server (Host) is set");
  QUrl Url;
  Url.setScheme(QStringLiteral("ftp"));
  Url.setHost(Host, QUrl::StrictMode);
  if (!Url.isValid() || Url.host().isEmpty())
    throw TFtpError(QStringLiteral("server name not valid"), "the server name is not valid: " + Host.toStdString());
  Url.setPort(Job.Port > 0 ? Job.Port : 21);
  if (Job.DestFilename.isEmpty())
    throw TFtpError(QStringLiteral("no file name set"), "no file name on the server (DestFilename) is set");
  QByteArray Path = "/";
  if (!Job.DestFolder.isEmpty()) Path += QUrl::toPercentEncoding(Job.DestFolder) + '/';
  Path += QUrl::toPercentEncoding(Job.DestFilename);
  return Url.toEncoded() + Path;
}

// "reason: details (ftp://host:port)" with the password taken out, should a
// server echo it back.
std::string FailureText(CURLcode Code, const char* Details, const QString& Server, const QString& Password) {
  QString Text = QString::fromUtf8(curl_easy_strerror(Code));
  const QString More = QString::fromUtf8(Details).trimmed();
  if (!More.isEmpty() && More != Text) Text += QStringLiteral(": ") + More;
  Text += QStringLiteral(" (") + Server + QLatin1Char(')');
  if (!Password.isEmpty()) Text.replace(Password, QStringLiteral("***"));
  return Text.toStdString();
}

// A time limit as the user reads it: "60 s", "5 min".
QString Span(int Ms) {
  const long S = Seconds(Ms);
  return S >= 120 && S % 60 == 0 ? QStringLiteral("%1 min").arg(S / 60) : QStringLiteral("%1 s").arg(S);
}

// libcurl's result in a few plain words, with the server's code where it
// refused something. Connected: the control connection was made; ElapsedMs:
// since the transfer started.
QString ShortReason(CURLcode Code, long Response, bool Connected, qint64 ElapsedMs, const char* Details,
                    const TFtpLimits& Limits) {
  const auto WithCode = [Response](const char* Text) {
    const QString Plain = QString::fromLatin1(Text);
    return Response >= 400 ? Plain + QStringLiteral(" (%1)").arg(Response) : Plain;
  };
  switch (Code) {
    case CURLE_LOGIN_DENIED: return WithCode("login refused");
    case CURLE_REMOTE_ACCESS_DENIED: return WithCode("folder refused");
    case CURLE_UPLOAD_FAILED: return WithCode("file refused");
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("server not found");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("cannot connect");
    case CURLE_OPERATION_TIMEDOUT: {
      if (ElapsedMs >= Limits.DeadlineMs) return QStringLiteral("took longer than %1").arg(Span(Limits.DeadlineMs));
      // Silence for the read time-out needs that long on a made connection;
      // anything earlier is the connect time-out.
      const bool Silence = Connected && ElapsedMs + 500 >= qint64(Seconds(Limits.ReadTimeoutMs)) * 1000;
      return QStringLiteral("server did not answer (%1)")
          .arg(Span(Silence ? Limits.ReadTimeoutMs : Limits.ConnectTimeoutMs));
    }
    case CURLE_USE_SSL_FAILED: return QStringLiteral("server offers no TLS");
    case CURLE_PEER_FAILED_VERIFICATION:
      return QString::fromUtf8(Details).contains(QLatin1String("host name"))
                 ? QStringLiteral("certificate is for another server")
                 : QStringLiteral("certificate not trusted");
    case CURLE_SSL_CACERT_BADFILE: return QStringLiteral("cannot read the CA file");
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("TLS failed");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return QStringLiteral("connection lost");
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_PORT_FAILED: return QStringLiteral("data connection failed");
    default: break;
  }
  return WithCode(curl_easy_strerror(Code));
}

// The easy and multi handles of one upload, freed whatever happens.
struct THandles {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  bool Added = false;
  ~THandles() {
    if (Added) curl_multi_remove_handle(Multi, Easy);
    if (Multi != nullptr) curl_multi_cleanup(Multi);
    if (Easy != nullptr) curl_easy_cleanup(Easy);
  }
};

}  // namespace

void UploadFile(const TFtpJob& Job, const TFtpLimits& Limits, const std::atomic<bool>& Cancelled) {
  const std::function<bool()> Stopped = [&Cancelled] { return Cancelled.load() || AppClosing.load(); };
  const TFtpError Cancel(QStringLiteral("cancelled"), "cancelled");
  if (Stopped()) throw Cancel;

  // The picture is read whole first: the save replaces the file while we
  // send, and what goes out is one consistent picture.
  QFile File(Job.SrcFilename);
  if (!File.open(QIODevice::ReadOnly))
    throw TFtpError(QStringLiteral("cannot read the picture"),
                    "cannot read " + Job.SrcFilename.toStdString() + ": " + File.errorString().toStdString());
  const TFtpError TooLarge(QStringLiteral("picture too large"), Job.SrcFilename.toStdString() +
                                                                    " is larger than " +
                                                                    std::to_string(Limits.MaxFileSize) + " bytes");
  if (File.size() > Limits.MaxFileSize) throw TooLarge;
  const QByteArray Data = File.read(Limits.MaxFileSize + 1);
  if (qint64(Data.size()) > Limits.MaxFileSize) throw TooLarge;
  File.close();

  const QByteArray Address = FileAddress(Job);
  const QString Server = QStringLiteral("ftp://%1:%2").arg(Job.Host.trimmed()).arg(Job.Port > 0 ? Job.Port : 21);
  const QByteArray User = Job.UserName.toUtf8();
  const QByteArray Password = Job.Password.toUtf8();
  const QByteArray CAFile = QFile::encodeName(Job.CAFile);

  CurlGlobalInit();
  THandles H;
  H.Easy = curl_easy_init();
  H.Multi = curl_multi_init();
  if (H.Easy == nullptr || H.Multi == nullptr)
    throw TFtpError(QStringLiteral("no FTP client"), "cannot create an FTP client");
  CURL* E = H.Easy;
  char Details[CURL_ERROR_SIZE] = {0};
  TSource Source{&Data, 0};

  curl_easy_setopt(E, CURLOPT_URL, Address.constData());
  curl_easy_setopt(E, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(E, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, Details);
  curl_easy_setopt(E, CURLOPT_USERNAME, User.constData());
  curl_easy_setopt(E, CURLOPT_PASSWORD, Password.constData());
  // Explicit TLS, required on both connections, verified.
  curl_easy_setopt(E, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
  curl_easy_setopt(E, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
  curl_easy_setopt(E, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(E, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!Job.CAFile.isEmpty()) {
    // Only this file: the system's folder of CA certificates is left out.
    curl_easy_setopt(E, CURLOPT_CAINFO, CAFile.constData());
    curl_easy_setopt(E, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }
  // Passive (EPSV, then PASV), binary, one CWD to the folder, a store that
  // replaces the file; missing folders are not made.
  curl_easy_setopt(E, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(E, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(E, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(E, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
  curl_easy_setopt(E, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(E, CURLOPT_APPEND, 0L);
  curl_easy_setopt(E, CURLOPT_READFUNCTION, ReadSource);
  curl_easy_setopt(E, CURLOPT_READDATA, &Source);
  curl_easy_setopt(E, CURLOPT_INFILESIZE_LARGE, curl_off_t(Data.size()));
  // Time limits: connecting, silence on either connection, the whole upload.
  curl_easy_setopt(E, CURLOPT_CONNECTTIMEOUT_MS, long(Limits.ConnectTimeoutMs));
  curl_easy_setopt(E, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(Limits.ReadTimeoutMs));
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_TIME, Seconds(Limits.ReadTimeoutMs));
  curl_easy_setopt(E, CURLOPT_TIMEOUT_MS, long(Limits.DeadlineMs));
  curl_easy_setopt(E, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(E, CURLOPT_XFERINFOFUNCTION, AbortWhenStopped);
  curl_easy_setopt(E, CURLOPT_XFERINFODATA, &Stopped);

  // The multi interface lets us look at the cancel flag every poll while
  // the transfer runs.
  const Clock::time_point Started = Clock::now();
  curl_multi_add_handle(H.Multi, E);
  H.Added = true;
  bool WasStopped = false;
  int Running = 1;
  while (Running > 0) {
    if (curl_multi_perform(H.Multi, &Running) != CURLM_OK) break;
    if (Running == 0) break;
    if (Stopped()) {
      WasStopped = true;
      break;
    }
    curl_multi_poll(H.Multi, nullptr, 0, FtpPollIntervalMs, nullptr);
  }
  if (WasStopped || Stopped()) throw Cancel;
  CURLcode Result = CURLE_OK;
  bool Done = false;
  int Queued = 0;
  while (CURLMsg* Message = curl_multi_info_read(H.Multi, &Queued)) {
    if (Message->msg != CURLMSG_DONE) continue;
    Result = Message->data.result;
    Done = true;
  }
  if (!Done)
    throw TFtpError(QStringLiteral("FTP client stopped"),
                    "the FTP client stopped unexpectedly (" + Server.toStdString() + ")");
  if (Result == CURLE_OK) return;
  long Response = 0;
  curl_easy_getinfo(E, CURLINFO_RESPONSE_CODE, &Response);
  curl_off_t ConnectTime = 0;
  curl_easy_getinfo(E, CURLINFO_CONNECT_TIME_T, &ConnectTime);
  const qint64 ElapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Started).count();
  throw TFtpError(ShortReason(Result, Response, ConnectTime > 0, ElapsedMs, Details, Limits),
                  FailureText(Result, Details, Server, Job.Password));
}

// ------------------------------------------------------------------ worker

TFTPClass::TFTPClass(QObject* Parent) : QThread(Parent) {}

TFTPClass::~TFTPClass() {
  Terminate();
  wait();
}

bool TFTPClass::Stopping() const { return FStop.load() || AppClosing.load(); }

void TFTPClass::Pause(int Ms) const {
  constexpr int Slice = 10;
  for (int Slept = 0; Slept < Ms && !Stopping(); Slept += Slice) QThread::msleep(Slice);
}

bool TFTPClass::Conditions() const {
  try {
    if (Options == nullptr) return false;
    const TOptionsFTP* Ftp = Options->FTP();
    return Options->NonUI()->IsDebug() && Ftp->Enabled() && !Ftp->UserName().isEmpty() &&
           !Ftp->Password().isEmpty();
  } catch (...) {
    LogException(QStringLiteral("TFTPClass.Execute"));
    return false;
  }
}

bool TFTPClass::InitFTP() {
  try {
    if (Options == nullptr) throw std::runtime_error("the settings are gone");
    const TOptionsFTP* Ftp = Options->FTP();
    TFtpJob Job;
    Job.Host = Ftp->Host();
    Job.Port = Ftp->Port();
    Job.UserName = Ftp->UserName();
    Job.Password = Ftp->Password();
    Job.DestFolder = Ftp->DestFolder();
    Job.DestFilename = Ftp->DestFilename();
    Job.SrcFilename = UploadPictureFile(Ftp->SrcFilename());
    // A bare name means a file in the program's folder.
    Job.CAFile = Ftp->CAFile().trimmed();
    if (!Job.CAFile.isEmpty() && QFileInfo(Job.CAFile).isRelative()) Job.CAFile = AppDir + QLatin1Char('/') + Job.CAFile;
    FJob = std::move(Job);
    return true;
  } catch (...) {
    LogException(QStringLiteral("TFTPClass.InitFTP"));
    return false;
  }
}

void TFTPClass::UploadToSite() {
  bool Ready = false;
  if (!Synchronize(this, [this, &Ready] { Ready = InitFTP(); }, FStop)) return;
  TUploadResult Result;
  QString Uploaded;
  if (!Ready) {
    Result.Reason = QStringLiteral("cannot read the FTP settings");  // logged by InitFTP
  } else {
    try {
      UploadFile(FJob, Limits, FStop);
      Uploaded = FJob.DestFilename;
      Result.Ok = true;
    } catch (const std::exception& E) {
      if (const auto* Ftp = dynamic_cast<const TFtpError*>(&E)) Result.Reason = Ftp->Reason();
      else Result.Reason = QStringLiteral("unexpected failure");
      // Ended by the program's end or our own: not a failure of the upload.
      if (!Stopping()) LogError(QStringLiteral("TFTPClass.UploadToSite"), QString::fromUtf8(E.what()));
    }
  }
  FJob = TFtpJob();
  if (Stopping()) return;
  Result.Time = QDateTime::currentDateTime();
  // The result is the main thread's: the success entry, the last result and
  // whoever shows it.
  Synchronize(
      this,
      [this, Result, Uploaded] {
        try {
          if (Result.Ok) WriteLog(TLogKind::lkDebug, QStringLiteral("Image uploaded"), Uploaded);
          FLastResult = Result;
          emit Finished(Result);
        } catch (...) {
          LogException(QStringLiteral("TFTPClass.UploadToSite"));
        }
      },
      FStop);
}

void TFTPClass::Execute() {
  while (!Stopping()) {
    try {
      bool Holds = false;
      if (Synchronize(this, [this, &Holds] { Holds = Conditions(); }, FStop)) {
        FEnabled = Holds;
        // The request is taken only while the conditions hold; otherwise it
        // waits for them.
        if (Holds && !Stopping() && UploadRequest.exchange(false)) UploadToSite();
      }
    } catch (...) {
      LogException(QStringLiteral("TFTPClass.Execute"));
    }
    Pause(PollIntervalMs);
  }
}
