#pragma once
// The video-site search: a worker that fetches the site's results page for a
// keyword, cuts the results JSON out of it, makes up to 32 records with small
// thumbnails and hands them to the main thread.
//
// The steps are free functions so that they can be used (and measured) on
// their own; TVideoSearch runs them on its own thread.

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"
#include "sources/NetSettingsUnit.h"

using TVideoRecList = std::vector<std::unique_ptr<TVideoRec>>;

// The results-page template below a video-site base address.
QString SearchUrlTemplate(const QString& VideoSite);

// Percent-encodes a URL: characters 33..126 pass except * < > # % " { } | \ ^
// [ ] and the back-quote, and "%" followed by two hex digits passes; every
// other character becomes "%XX" per byte of its UTF-8 form.
QString EncodeUri(const QString& Url);

// The request URL for Keyword: the template with "$KEYWORD$" replaced, a "#"
// and everything after it dropped, encoded; the live-only suffix appended.
// Empty for an empty keyword.
QString SearchPageUrl(const QString& Template, const QString& Keyword, bool IsLive);

// The JSON array of the results in a results page, from the first item
// section to its matching "]"; only the fixed start when the page has none.
// Empty for an empty page.
QString CutSearchResults(QString Page);

// Draws the picture at Url as Rec's 80 x 45 thumbnail, with the live mark
// when Rec is live. Silent: Rec keeps no (or an empty) thumbnail when the
// picture does not come or does not decode.
void GetSearchThumbnail(const QString& Url, TVideoRec& Rec);

// Runs GetSearchThumbnail for every job, several at a time; returns when all
// are done. Once Cancelled is set, transfers end and the rest is skipped.
struct TThumbnailJob {
  QString Url;
  PVideoRec Rec;
};
void GetSearchThumbnails(const std::vector<TThumbnailJob>& Jobs, const std::atomic<bool>& Cancelled);

// Whether ID is a video ID: 11 characters of A-Z, a-z, 0-9, "-" and "_".
bool IsVideoID(const QString& ID);

// How reading a results page went: read (the page held a results section,
// perhaps without videos), unreadable (no text, not JSON, no results
// section), or failed half-way (logged as "TVideoSearch.Parse").
enum class TParseResult { prRead, prUnreadable, prFailed };

// Turns the results JSON into records appended to List, at most MaxCount,
// in page order. Only entries whose "videoId" is a video ID are taken, so a
// server's data never becomes an address or a path a player opens. Length
// is the short form ("11:05") when the entry has one, else the spoken label;
// the label alone decides whether the result is live. A view count given as
// runs ("123", " watching") is their texts joined. Thumbnail is called for
// each record with a picture address (its query dropped), once the record's
// other fields are set. After a failure half-way the records made until then
// stay in List.
using TThumbnailProc = std::function<void(const QString& Url, TVideoRec& Rec)>;
TParseResult ParseSearchResults(const QString& JsonText, int MaxCount, TVideoRecList& List, const TThumbnailProc& Thumbnail);

// How a search ended. ssHttpStatus: the site answered with another status
// than 200 (HttpStatus); ssNoConnection: no answer at all (refused, unknown
// host); ssUnreadable: an answer that is no results page (or too large);
// ssCancelled: the owner or the program's end stopped it.
enum class TSearchStatus { ssOk, ssTimedOut, ssHttpStatus, ssNoConnection, ssUnreadable, ssCancelled };

struct TSearchOutcome {
  TSearchStatus Status = TSearchStatus::ssOk;
  int HttpStatus = 0;  // ssHttpStatus: the status the site gave
  int Count = 0;       // ssOk: the records found (0: the site found no videos)
  QString Detail;      // what went wrong, for the log
  bool Failed() const { return Status != TSearchStatus::ssOk && Status != TSearchStatus::ssCancelled; }
};

// The text of a results page. Status is ssOk with the page's text, or says
// why there is none (Detail in the client's words). The page is read as
// GetTextFrom reads it; a cancel scope of the caller's thread ends it.
struct TSearchPage {
  TSearchStatus Status = TSearchStatus::ssOk;
  int HttpStatus = 0;
  QString Text;
  QString Detail;
};
TSearchPage FetchSearchPage(const QString& Url, const TNetSettings& Settings);

// One search on its own thread. Create it, connect to finished() (the
// termination handler), then start(). It deletes itself once finished unless
// its owner deletes it first, which must Cancel() and wait() before.
class TVideoSearch : public QThread {
  Q_OBJECT
 public:
  // Takes the results (only when there is at least one) on Receiver's
  // thread while the worker waits.
  using TResultProc = std::function<void(TVideoRecList& List)>;

  TVideoSearch(const QString& Keyword, bool IsLive, QObject* Receiver, TResultProc OnResult);
  ~TVideoSearch() override;

  // Makes the worker give up: pending requests end, nothing is handed over.
  void Cancel() { FCancelled = true; }
  // How the search ended; read it once finished() has come. A failure has
  // been logged once (under "TVideoSearch.SearchVideos") by then.
  TSearchOutcome Outcome() const { return FOutcome; }

 protected:
  void run() override;

 private:
  void DoNow();
  void Fail(TSearchStatus Status, const QString& Detail);
  QString SearchVideos(const QString& Keyword, bool IsLive);
  TParseResult Parse(const QString& JsonText);

  QString FKeyword;
  bool FIsLive = false;
  TVideoRecList FList;
  QString FURL;
  int FSearchResultCount = 32;
  TNetSettings FSettings;  // the main thread's settings when the search began
  TSearchOutcome FOutcome;
  QString FRequestUrl;
  bool FFailureLogged = false;  // the failure's entry is written already
  QObject* FReceiver;
  TResultProc FOnResult;
  std::atomic<bool> FCancelled{false};
};
