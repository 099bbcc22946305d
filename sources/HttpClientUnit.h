#pragma once
// The HTTP client every network read goes through, on libcurl: one client
// (one easy handle) per call, nothing carried over between calls.
//
// A client sends the configured Accept, Accept-Language, User-Agent and
// Accept-Encoding headers, keeps cookies for its own call, follows up to 10
// redirects to http and https only, decompresses the encodings derived from
// the AcceptEncoding setting, and gives up when it cannot connect within the
// connection time-out or receives nothing for the read time-out.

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

// A request that did not complete (no connection, time-out, broken body...).
class THttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class THTTPClient {
 public:
  // Bodies larger than this are refused.
  static constexpr qint64 MaxBodySize = 128ll * 1024 * 1024;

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
  int ResponseTimeout = 0;    // milliseconds without data; 0 waits for ever

  // GETs Url into Body and returns the final status code. Throws THttpError
  // when the request fails.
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

// The body of Url on status 200, or nothing (other status, failure, empty URL).
// Silent.
std::optional<QByteArray> GetStreamFrom(const QString& Url);

// The body of Url on status 200 as text (UTF-8, byte-order mark skipped,
// every line ended with CR LF), or the empty text. Asks for "gzip" whatever
// the setting says. A failed request is logged under "CommonUnit.GetTextFrom".
QString GetTextFrom(const QString& Url);
