/*
 * Runs blocking HTTP GETs on libcurl and turns each outcome into a body, a text or a failure
 * record. GetStreamFrom and GetTextFrom build a client from the current settings, adjust its
 * limits and call Get. Get drives the transfer in its own polling loop, while the libcurl
 * callbacks note arriving data in a TTransfer shared with that loop. Errors travel as THttpError
 * up to the two readers, which turn them into a TFetchFailure. The loop also watches AppClosing
 * and the calling thread's cancel flag, which THttpCancelScope sets.
 */
#include "sources/HttpClientUnit.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "stores/LogUnit.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cancel flag of the scope living on this thread, if any.
thread_local const std::atomic<bool>* ThreadCancelFlag = nullptr;

// The signal handler sets AppClosing, so it must be lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

bool Cancelled() { return AppClosing.load() || (ThreadCancelFlag != nullptr && ThreadCancelFlag->load()); }

qint64 MillisecondsSince(Clock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count();
}

// Lives on the stack of Get for one transfer; the callbacks write to it and the polling loop reads
// it.
struct TTransfer {
  QByteArray* Body = nullptr;
  qint64 Limit = THTTPClient::MaxBodySize;
  Clock::time_point LastData;
  bool TooLarge = false;
};

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  T->LastData = Clock::now();
  // libcurl hands over at most CURL_MAX_WRITE_SIZE bytes of decoded data at
  // a time, so a compressed bomb is stopped within that much of the limit.
  if (T->Body->size() + qint64(Bytes) > T->Limit) {
    // Tells this stop apart from other write errors, which Get would report as ffNoConnection.
    T->TooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  T->Body->append(Data, qsizetype(Bytes));
  return Bytes;
}

// Headers count as a sign of life, so a server that answers with redirects before any body does
// not run into the read time-out. Returning less than the full size would abort the transfer.
size_t ReadHeader(char*, size_t Size, size_t Count, void* User) {
  static_cast<TTransfer*>(User)->LastData = Clock::now();
  return Size * Count;
}

QByteArray Header(const char* Name, const QString& Value) { return QByteArray(Name) + ": " + Value.toUtf8(); }

}  // namespace

void CurlGlobalInit() {
  static std::once_flag Once;
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The flags add up: "gzip, br" gives 1 | 4 = 5, and a text with none of the names gives dcNone.
int DecompressionFor(const QString& AcceptEncoding) {
  int Set = dcNone;
  if (AcceptEncoding.contains(QLatin1String("gzip"))) Set |= dcGzip;
  if (AcceptEncoding.contains(QLatin1String("deflate"))) Set |= dcDeflate;
  if (AcceptEncoding.contains(QLatin1String("br"))) Set |= dcBrotli;
  return Set;
}

// Only the address is kept, so the flag must outlive the scope. The pointer is per thread, so the
// scope must end on the thread that made it.
THttpCancelScope::THttpCancelScope(const std::atomic<bool>& Cancelled) { ThreadCancelFlag = &Cancelled; }

THttpCancelScope::~THttpCancelScope() { ThreadCancelFlag = nullptr; }

THTTPClient::THTTPClient(const TNetSettings& Settings)
    : Accept(Settings.Accept),
      AcceptLanguage(Settings.AcceptLanguage),
      UserAgent(Settings.UserAgent),
      AcceptEncoding(Settings.AcceptEncoding),
      Decompression(DecompressionFor(Settings.AcceptEncoding)),
      ConnectionTimeout(Settings.ConnectTimeout),
      ResponseTimeout(Settings.ReadTimeout) {
  // Comes before curl_easy_init, which would otherwise run the global set-up itself, outside the
  // once guard.
  CurlGlobalInit();
  FHandle = curl_easy_init();
  if (FHandle == nullptr) throw THttpError("cannot create an HTTP client");
}

THTTPClient::~THTTPClient() { curl_easy_cleanup(static_cast<CURL*>(FHandle)); }

// A connection time-out of 5000 with a read time-out of 0 gives 5000 + 30000 = 35000 ms.
int THTTPClient::Deadline() const {
  const int Connect = ConnectionTimeout > 0 ? ConnectionTimeout : LongestTimeout;
  const int Read = ResponseTimeout > 0 ? ResponseTimeout : LongestTimeout;
  return Connect + Read;
}

int THTTPClient::Get(const QString& Url, QByteArray& Body) {
  CURL* H = static_cast<CURL*>(FHandle);
  // Options of an earlier call point at that call's locals, such as its TTransfer, so they are
  // dropped here and set afresh below.
  curl_easy_reset(H);
  Body.clear();
  if (Cancelled()) throw THttpError("cancelled");
  const Clock::time_point Started = Clock::now();
  const int DeadlineMs = Deadline();
  TTransfer Transfer;
  Transfer.Body = &Body;
  Transfer.Limit = BodyLimit;
  Transfer.LastData = Started;

  const QByteArray UrlBytes = Url.toUtf8();
  curl_easy_setopt(H, CURLOPT_URL, UrlBytes.constData());
  curl_easy_setopt(H, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(H, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(H, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(H, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(H, CURLOPT_COOKIEFILE, "");  // cookies for this call only
  // Requests run on several threads, and libcurl's signal-based time-outs do not suit a threaded
  // program.
  curl_easy_setopt(H, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(H, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(H, CURLOPT_WRITEDATA, &Transfer);
  curl_easy_setopt(H, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(H, CURLOPT_HEADERDATA, &Transfer);
  if (ConnectionTimeout > 0) curl_easy_setopt(H, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectionTimeout));
  // A declared length over the limit is refused before the body is read.
  curl_easy_setopt(H, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(BodyLimit));

  // Decoding is enabled for the derived set; the header itself carries the
  // configured text.
  QByteArray Encodings;
  if (Decompression & dcGzip) Encodings += "gzip, ";
  if (Decompression & dcDeflate) Encodings += "deflate, ";
  if (Decompression & dcBrotli) Encodings += "br, ";
  // Drops the last separator: "gzip, br, " becomes "gzip, br". An empty set stays empty, and the
  // body then arrives undecoded.
  Encodings.chop(2);
  if (!Encodings.isEmpty()) curl_easy_setopt(H, CURLOPT_ACCEPT_ENCODING, Encodings.constData());

  const QByteArray Headers[] = {Header("Accept", Accept), Header("Accept-Language", AcceptLanguage),
                                Header("User-Agent", UserAgent), Header("Accept-Encoding", AcceptEncoding)};
  curl_slist* List = nullptr;
  for (const QByteArray& Line : Headers) List = curl_slist_append(List, Line.constData());
  curl_easy_setopt(H, CURLOPT_HTTPHEADER, List);

  // The multi interface lets us watch the clock and the close flag with
  // millisecond resolution while the transfer runs.
  CURLM* Multi = curl_multi_init();
  curl_multi_add_handle(Multi, H);
  CURLcode Result = CURLE_OK;
  bool Silent = false;
  bool Expired = false;
  bool Stopped = false;
  int Running = 1;
  while (Running > 0) {
    if (curl_multi_perform(Multi, &Running) != CURLM_OK) break;
    // Tested before the cancel flag and the clocks, so a transfer that finished in this round
    // keeps its result.
    if (Running == 0) break;
    if (Cancelled()) {
      Stopped = true;
      break;
    }
    const qint64 Elapsed = MillisecondsSince(Started);
    if (Elapsed >= DeadlineMs) {
      Expired = true;
      break;
    }
    // Silence is counted only once a connection stands: until then LastData moves along with the
    // clock. With a read time-out of 10000 and a connection after 3000 ms, the earliest end for
    // silence is about 13000 ms after the start.
    if (ResponseTimeout > 0) {
      curl_off_t Connected = 0;
      curl_easy_getinfo(H, CURLINFO_CONNECT_TIME_T, &Connected);
      if (Connected > 0 && MillisecondsSince(Transfer.LastData) > ResponseTimeout) {
        Silent = true;
        break;
      }
      if (Connected == 0) Transfer.LastData = Clock::now();
    }
    // Sleeps no longer than the time left: 10 ms before the deadline the wait is 10, not 20.
    // Socket activity ends the poll earlier.
    const int Wait = int(std::min<qint64>(PollIntervalMs, DeadlineMs - Elapsed));
    curl_multi_poll(Multi, nullptr, 0, std::max(1, Wait), nullptr);
  }
  int Queued = 0;
  while (CURLMsg* Message = curl_multi_info_read(Multi, &Queued))
    if (Message->msg == CURLMSG_DONE) Result = Message->data.result;
  // The order matters: the easy handle leaves the multi handle before that is destroyed, and the
  // header list is freed last because libcurl holds only a pointer to it.
  curl_multi_remove_handle(Multi, H);
  curl_multi_cleanup(Multi);
  curl_slist_free_all(List);

  using K = TFetchFailureKind;
  // A loop left early gets no finished message, so Result is still CURLE_OK. These three flags
  // must therefore be tested before it.
  if (Stopped) throw THttpError("cancelled", K::ffCancelled);
  if (Expired) throw THttpError("deadline: not done within " + std::to_string(DeadlineMs) + " ms", K::ffTimeout, DeadlineMs);
  if (Silent)
    throw THttpError("read time-out: no data for " + std::to_string(ResponseTimeout) + " ms", K::ffTimeout,
                     ResponseTimeout);
  if (Transfer.TooLarge || Result == CURLE_FILESIZE_EXCEEDED)
    throw THttpError("the response is larger than " + std::to_string(BodyLimit) + " bytes", K::ffUnreadable);
  // No total time-out is set in libcurl, so this code comes from the connection phase, hence
  // ConnectionTimeout as the limit.
  if (Result == CURLE_OPERATION_TIMEDOUT) throw THttpError(curl_easy_strerror(Result), K::ffTimeout, ConnectionTimeout);
  // Here the server was reached but its answer broke off or made no sense; the codes left over,
  // such as a refused connection, count as ffNoConnection.
  if (Result == CURLE_BAD_CONTENT_ENCODING || Result == CURLE_WEIRD_SERVER_REPLY || Result == CURLE_PARTIAL_FILE ||
      Result == CURLE_RECV_ERROR)
    throw THttpError(curl_easy_strerror(Result), K::ffUnreadable);
  if (Result != CURLE_OK) throw THttpError(curl_easy_strerror(Result), K::ffNoConnection);
  long Status = 0;
  curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &Status);
  return int(Status);
}

std::unique_ptr<THTTPClient> CreateHTTPClient() { return std::make_unique<THTTPClient>(CurrentNetSettings()); }

namespace {

// Fills Failure (when given) from the exception being handled; rethrows
// when no failure is wanted.
void TakeFailure(TFetchFailure* Failure) {
  // Call this only from inside a catch block: the bare throw raises the current exception again to
  // sort it by type, and without one the program would terminate.
  try {
    throw;
  } catch (const THttpError& E) {
    if (Failure == nullptr) throw;
    *Failure = TFetchFailure{E.Kind(), 0, E.LimitMs(), QString::fromUtf8(E.what())};
  } catch (const std::exception& E) {
    if (Failure == nullptr) throw;
    *Failure = TFetchFailure{TFetchFailureKind::ffUnreadable, 0, 0, QString::fromUtf8(E.what())};
  }
}

// Only 200 passes; even another success status such as 204 becomes ffStatus.
bool StatusOk(int Status, TFetchFailure* Failure) {
  if (Status == 200) return true;
  if (Failure != nullptr)
    *Failure = TFetchFailure{TFetchFailureKind::ffStatus, Status, 0, QStringLiteral("HTTP status %1").arg(Status)};
  return false;
}

}  // namespace

std::optional<QByteArray> GetStreamFrom(const QString& Url, TFetchFailure* Failure, qint64 BodyLimit) {
  // No request is made, and Failure stays as the caller passed it.
  if (Url.isEmpty()) return std::nullopt;
  try {
    std::unique_ptr<THTTPClient> Client = CreateHTTPClient();
    Client->BodyLimit = BodyLimit;
    QByteArray Body;
    if (!StatusOk(Client->Get(Url, Body), Failure)) return std::nullopt;
    return Body;
  } catch (...) {
    // Without a Failure to fill, TakeFailure throws again; swallowing that here keeps this reader
    // silent and lets no exception out.
    try {
      TakeFailure(Failure);
    } catch (...) {
    }
    return std::nullopt;
  }
}

QString GetTextFrom(const QString& Url, TFetchFailure* Failure) {
  if (Url.isEmpty()) return QString();
  try {
    std::unique_ptr<THTTPClient> Client = CreateHTTPClient();
    Client->AcceptEncoding = QStringLiteral("gzip");
    Client->BodyLimit = THTTPClient::MaxTextBodySize;
    QByteArray Body;
    // A wrong status is no exception, so it skips the logging below and shows only in Failure.
    if (!StatusOk(Client->Get(Url, Body), Failure)) return QString();
    return DecodeTextLines(Body);
  } catch (...) {
    // Reaches the log only when TakeFailure rethrows, which for a THttpError means that the caller
    // gave no Failure.
    try {
      TakeFailure(Failure);
    } catch (...) {
      LogException(QStringLiteral("CommonUnit.GetTextFrom"));
    }
    return QString();
  }
}
