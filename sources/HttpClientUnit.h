#pragma once
// The HTTP client every network read goes through, on libcurl: one client
// (one easy handle) per call, nothing carried over between calls.
//
// A client sends the configured Accept, Accept-Language, User-Agent and
// Accept-Encoding headers, keeps cookies for its own call, follows up to 10
// redirects to http and https only, and decompresses the encodings derived
// from the AcceptEncoding setting. It gives up (with a THttpError) when:
// - it cannot connect within the connection time-out;
// - it receives nothing for the read time-out;
// - the whole transfer, redirects included, is not done by its deadline:
//   connection time-out + read time-out, where a time-out of 0 counts as the
//   longest the settings allow (LongestTimeout), so no read runs unbounded
//   however slowly a server trickles;
// - the body (after decompression) grows past its limit;
// - the program starts to close (AppClosing in stores/LogUnit.h, set first
//   thing by the close sequence and by the SIGTERM/SIGINT handler): every
//   transfer on every thread ends within one poll (PollIntervalMs), and no
//   new one starts.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/TextUnit.h"
#include "sources/NetSettingsUnit.h"

enum THttpDecompression { dcNone = 0, dcGzip = 1, dcDeflate = 2, dcBrotli = 4 };

// The decompression set of an Accept-Encoding text, by case-sensitive
// substring tests for "gzip", "deflate" and "br".
int DecompressionFor(const QString& AcceptEncoding);

// Why a read gave no answer to use.
enum class TFetchFailureKind {
  ffNone,          // no failure
  ffStatus,        // the server answered with another status than 200
  ffTimeout,       // a time-out or the deadline ran out
  ffNoConnection,  // no connection (refused, unknown host...)
  ffUnreadable,    // an answer that could not be read (too large, broken)
  ffCancelled      // cancelled, or the program is closing
};

struct TFetchFailure {
  TFetchFailureKind Kind = TFetchFailureKind::ffNone;
  int Status = 0;     // ffStatus: the status the server gave
  int LimitMs = 0;    // ffTimeout: the limit that ran out
  QString Detail;     // the client's own words, for the log
  bool Failed() const { return Kind != TFetchFailureKind::ffNone; }
};

// A request that did not complete (no connection, time-out, broken body...).
class THttpError : public std::runtime_error {
 public:
  explicit THttpError(const std::string& What, TFetchFailureKind Kind = TFetchFailureKind::ffNoConnection,
                      int LimitMs = 0)
      : std::runtime_error(What), FKind(Kind), FLimitMs(LimitMs) {}
  TFetchFailureKind Kind() const { return FKind; }
  int LimitMs() const { return FLimitMs; }

 private:
  TFetchFailureKind FKind;
  int FLimitMs;
};

class THTTPClient {
 public:
  // Bodies larger than this are refused.
  static constexpr qint64 MaxBodySize = 128ll * 1024 * 1024;
  // The limit of text reads: the pages the program reads (watch pages,
  // results pages, camera pages) are a few MB.
  static constexpr qint64 MaxTextBodySize = 16ll * 1024 * 1024;
  // What a time-out of 0 counts as in the deadline: the settings' upper bound.
  static constexpr int LongestTimeout = 30000;
  // How often a transfer looks at its time-outs and at the close flag.
  static constexpr int PollIntervalMs = 20;

  explicit THTTPClient(const TNetSettings& Settings);
  ~THTTPClient();
  THTTPClient(const THTTPClient&) = delete;
  THTTPClient& operator=(const THTTPClient&) = delete;

  QString Accept;
  QString AcceptLanguage;
  QString UserAgent;
  QString AcceptEncoding;
  int Decompression = dcNone;
  int ConnectionTimeout = 0;  // milliseconds; 0 leaves libcurl's default
  int ResponseTimeout = 0;    // milliseconds without data; 0 never ends on silence alone
  qint64 BodyLimit = MaxBodySize;  // bytes after decompression

  // The whole transfer's time limit in milliseconds (see above).
  int Deadline() const;

  // GETs Url into Body and returns the final status code. Throws THttpError
  // when the request fails; Body then holds no more than BodyLimit bytes.
  int Get(const QString& Url, QByteArray& Body);

 private:
  void* FHandle;  // CURL*
};

// While a scope lives, every request made on its thread gives up (with a
// THttpError) as soon as Cancelled becomes true. Workers use it so that the
// program's end does not wait for a slow server. Scopes do not nest.
class THttpCancelScope {
 public:
  explicit THttpCancelScope(const std::atomic<bool>& Cancelled);
  ~THttpCancelScope();
  THttpCancelScope(const THttpCancelScope&) = delete;
  THttpCancelScope& operator=(const THttpCancelScope&) = delete;
};

// A client configured from the current settings.
std::unique_ptr<THTTPClient> CreateHTTPClient();

// libcurl's process-wide set-up, done once whichever thread asks first;
// every libcurl user (the HTTP client, the FTP upload) calls it first.
void CurlGlobalInit();

// The body of Url on status 200, or nothing (other status, failure, empty URL,
// a body over BodyLimit bytes). Silent. Failure, when given, says why nothing
// came.
std::optional<QByteArray> GetStreamFrom(const QString& Url, TFetchFailure* Failure = nullptr,
                                        qint64 BodyLimit = THTTPClient::MaxBodySize);

// The body of Url on status 200 as text (UTF-8, byte-order mark skipped,
// every line ended with CR LF), or the empty text. Asks for "gzip" whatever
// the setting says. A body over MaxTextBodySize (after decompression) is
// refused before it is decoded, so a small download that inflates to a large
// text costs no more than a small multiple of that limit. A failed request is
// logged under "CommonUnit.GetTextFrom", unless the caller takes the reason
// in Failure (and logs it with its own context).
QString GetTextFrom(const QString& Url, TFetchFailure* Failure = nullptr);
