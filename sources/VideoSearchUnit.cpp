/*
 * Runs one search from keyword to finished records. On the worker thread DoNow lets SearchVideos
 * build the address, fetch the page and cut out the JSON; Parse then makes the records and fetches
 * their thumbnails in parallel, and the list is handed over in one piece. FOutcome carries the
 * state between the steps: a step that fails sets it, and DoNow stops there. FCancelled is watched
 * by the transfers, the thumbnail threads and the hand-over alike. Whatever is left in FList after
 * that is destroyed at the end of run().
 */
#include "sources/VideoSearchUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <algorithm>
#include <thread>

#include "core/DateTimeUnit.h"
#include "core/SynchronizeUnit.h"
#include "core/TextUnit.h"
#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/JsonPathUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/ThumbnailUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr QSize SearchThumbnailSize(80, 45);
const QLatin1String KeywordMark("$KEYWORD$");
const QLatin1String LiveSuffix("&sp=EgJAAQ%253D%253D");
const QLatin1String SectionMark("\"itemSectionRenderer\"");
const QLatin1String SectionStart("[{\"itemSectionRenderer\"");
constexpr size_t ThumbnailThreads = 8;
constexpr qsizetype VideoIDLength = 11;

// A "%" is refused here because EncodeUri has already let through those that begin an escape; one
// that gets this far is a bare percent sign.
bool PassesUnencoded(ushort U) {
  if (U < 33 || U > 126) return false;
  switch (U) {
    case '*': case '<': case '>': case '#': case '%': case '"': case '{': case '}':
    case '|': case '\\': case '^': case '[': case ']': case '`':
      return false;
    default:
      return true;
  }
}

// The live mark: the bottom two pixel rows opaque red.
void MarkLiveThumbnail(QImage& Thumbnail) {
  if (Thumbnail.isNull()) return;
  QPainter G(&Thumbnail);
  // In a picture 45 rows high these are rows 43 and 44.
  G.fillRect(QRect(0, Thumbnail.height() - 2, Thumbnail.width(), 2), QColor::fromRgba(0xFFFF0000));
}

// Why a request that ended with THttpError gave no page.
TSearchStatus FailureStatus(TFetchFailureKind Kind) {
  switch (Kind) {
    case TFetchFailureKind::ffCancelled: return TSearchStatus::ssCancelled;
    case TFetchFailureKind::ffTimeout: return TSearchStatus::ssTimedOut;
    case TFetchFailureKind::ffNoConnection: return TSearchStatus::ssNoConnection;
    default: return TSearchStatus::ssUnreadable;  // too large, cut short, wrongly encoded
  }
}

void AppendEncoded(QString& Out, const QString& Chars) {
  static const char Hex[] = "0123456789ABCDEF";
  for (const char Byte : Chars.toUtf8()) {
    // Where char is signed, a byte above 127 would be negative and index outside Hex. The letter
    // é, bytes C3 A9, becomes %C3%A9.
    const auto B = static_cast<unsigned char>(Byte);
    Out += QLatin1Char('%');
    Out += QLatin1Char(Hex[B >> 4]);
    Out += QLatin1Char(Hex[B & 15]);
  }
}

}  // namespace

bool IsVideoID(const QString& ID) { return ID.size() == VideoIDLength && IsSafeVideoID(ID); }

QString SearchUrlTemplate(const QString& VideoSite) { return VideoSite + QStringLiteral("/results?q=$KEYWORD$"); }

// Text that is already encoded passes unchanged, so encoding twice does no more than encoding
// once: "a b%20c%zz" becomes "a%20b%20c%25zz", and that stays as it is.
QString EncodeUri(const QString& Url) {
  QString Out;
  Out.reserve(Url.size() * 3 / 2);
  const qsizetype N = Url.size();
  for (qsizetype I = 0; I < N; ++I) {
    const QChar C = Url[I];
    const ushort U = C.unicode();
    // The bound keeps both digit reads inside the text; a "%" with fewer than two characters after
    // it is encoded as %25.
    if (U == '%' && I + 2 < N && HexDigitValue(Url[I + 1].unicode()) >= 0 &&
        HexDigitValue(Url[I + 2].unicode()) >= 0) {
      Out += C;
    } else if (PassesUnencoded(U)) {
      Out += C;
    } else if (C.isHighSurrogate() && I + 1 < N && Url[I + 1].isLowSurrogate()) {
      // Both halves must be converted together, as only the pair has a four-byte UTF-8 form:
      // U+1F600 becomes %F0%9F%98%80. The extra step then passes the second half.
      AppendEncoded(Out, Url.mid(I, 2));
      ++I;
    } else {
      AppendEncoded(Out, QString(C));
    }
  }
  return Out;
}

QString SearchPageUrl(const QString& Template, const QString& Keyword, bool IsLive) {
  if (Keyword.isEmpty()) return QString();
  QString Url = Template;
  Url.replace(KeywordMark, Keyword);
  // A "#" starts the fragment, which is never sent.
  const qsizetype Fragment = Url.indexOf(QLatin1Char('#'));
  // The keyword is already in place, so a "#" typed by the user cuts too: "c# tips" searches for
  // "c".
  if (Fragment >= 0) Url.truncate(Fragment);
  Url = EncodeUri(Url);
  // Added after the cut above, which would otherwise drop it along with the fragment.
  if (IsLive) Url += LiveSuffix;
  return Url;
}

QString CutSearchResults(QString Page) {
  if (Page.isEmpty()) return QString();
  CutToken(Page, SectionMark);
  // The cut removed the mark and all before it, so the array's start is put back. Without a mark
  // only this start remains, which is not valid JSON, and ParseSearchResults reports it as
  // prUnreadable.
  const QString Text = SectionStart + Page;
  // Bracket matching from the array's first element; brackets inside
  // strings do not count, and an escaped character never ends a string.
  const qsizetype Length = Text.size();
  const QChar* T = Text.constData();
  qsizetype P = 1;
  int Depth = 1;
  bool InString = false;
  // Only square brackets are counted, since the piece wanted is an array. In
  // [{"itemSectionRenderer":{"contents":["]"]}}],"x" the quoted bracket is skipped, the inner
  // array takes Depth to 2 and back to 1, and the bracket before the comma ends the scan.
  while (P + 1 < Length && Depth >= 1) {
    const ushort U = T[P].unicode();
    if (InString) {
      if (U == '\\')
        ++P;
      else if (U == '"')
        InString = false;
    } else if (U == '"') {
      InString = true;
    } else if (U == '[') {
      ++Depth;
    } else if (U == ']') {
      --Depth;
    }
    ++P;
  }
  return Text.left(P);
}

// Nothing may escape from here: it runs on plain std::thread helpers, where an uncaught exception
// would end the program. Rec.Live must be set before the call.
void GetSearchThumbnail(const QString& Url, TVideoRec& Rec) {
  if (Url.isEmpty()) return;
  try {
    const std::optional<QImage> Picture = GetBitmapFrom(Url);
    if (!Picture || Picture->isNull()) return;
    if (Rec.Thumbnail.isNull()) Rec.Thumbnail = QImage(SearchThumbnailSize, QImage::Format_ARGB32);
    DrawThumbnailCrop(*Picture, Rec.Thumbnail);
    // Has to follow the crop, which clears the whole picture first.
    if (Rec.Live) MarkLiveThumbnail(Rec.Thumbnail);
  } catch (...) {
  }
}

// The threads draw job numbers from one shared counter, so each job is taken by one thread and no
// lock is needed as long as no two jobs share a record.
void GetSearchThumbnails(const std::vector<TThumbnailJob>& Jobs, const std::atomic<bool>& Cancelled) {
  std::atomic<size_t> Next{0};
  const auto Work = [&] {
    // A cancel scope belongs to the thread that opens it, so each helper opens its own.
    THttpCancelScope Scope(Cancelled);
    for (size_t I = Next++; I < Jobs.size() && !Cancelled; I = Next++) GetSearchThumbnail(Jobs[I].Url, *Jobs[I].Rec);
  };
  std::vector<std::thread> Helpers;
  const size_t Count = std::min(ThumbnailThreads, Jobs.size());
  // Starts at 1 because the calling thread works too: 20 jobs get seven helpers plus the caller, a
  // single job gets no helper.
  for (size_t I = 1; I < Count; ++I) {
    try {
      Helpers.emplace_back(Work);
    } catch (...) {
      break;  // no more threads to be had: fewer helpers do the rest
    }
  }
  Work();
  // The helpers use Next and Jobs by reference, so they must end before this function returns;
  // destroying a joinable std::thread would also terminate the program.
  for (std::thread& T : Helpers) T.join();
}

TParseResult ParseSearchResults(const QString& JsonText, int MaxCount, TVideoRecList& List,
                                const TThumbnailProc& Thumbnail) {
  try {
    if (JsonText.isEmpty()) return TParseResult::prUnreadable;
    if (MaxCount <= 0) return TParseResult::prRead;
    QJsonParseError Error{};
    const QJsonDocument Document = QJsonDocument::fromJson(JsonText.toUtf8(), &Error);
    if (Error.error != QJsonParseError::NoError) return TParseResult::prUnreadable;
    // Only the first array element is read. A document that is an object gives an empty array here
    // and so ends as prUnreadable.
    const std::optional<QJsonValue> Contents =
        JsonPathValue(QJsonValue(Document.array()), QStringLiteral("[0].itemSectionRenderer.contents"));
    if (!Contents || !Contents->isArray()) return TParseResult::prUnreadable;
    const QJsonArray Items = Contents->toArray();
    int Remaining = MaxCount;
    for (const QJsonValue& Item : Items) {
      const std::optional<QJsonValue> Renderer = JsonPathValue(Item, QStringLiteral("videoRenderer"));
      if (!Renderer) continue;
      const std::optional<QJsonValue> VideoId = JsonPathValue(*Renderer, QStringLiteral("videoId"));
      if (!VideoId || !IsVideoID(::JsonText(*VideoId))) continue;
      auto Rec = std::make_unique<TVideoRec>();
      InitVideoRec(Rec.get(), ::JsonText(*VideoId), TVideoType::bsInIFrame);
      Rec->HistoryDateTime = Now();
      const auto Text = [&](const char* Path) {
        const std::optional<QJsonValue> V = JsonPathValue(*Renderer, QLatin1String(Path));
        return V ? std::optional<QString>(::JsonText(*V)) : std::nullopt;
      };
      // Keeps what stands before the first separator: "News | Channel" becomes "News".
      if (const auto Title = Text("title.runs[0].text")) Rec->Title = Title->section(QStringLiteral(" | "), 0, 0);
      const QString Label = Text("lengthText.accessibility.accessibilityData.label").value_or(QString());
      // A result without a spoken length label counts as live, even if it has a short length text.
      Rec->Live = Label.isEmpty();
      if (!Rec->Live) {
        const QString Short = Text("lengthText.simpleText").value_or(QString());
        Rec->Length = Short.isEmpty() ? Label : Short;
      }
      // A live result may count its viewers in runs ("123", " watching").
      if (const auto Views = Text("viewCountText.simpleText")) {
        Rec->ViewCount = *Views;
      } else if (const auto Runs = JsonPathValue(*Renderer, QStringLiteral("viewCountText.runs"));
                 Runs && Runs->isArray()) {
        for (const QJsonValue& Run : Runs->toArray())
          if (const auto Part = JsonPathValue(Run, QStringLiteral("text"))) Rec->ViewCount += ::JsonText(*Part);
      }
      Rec->PublishedTime = Text("publishedTimeText.simpleText").value_or(QString());
      // Called last because the receiver may depend on the fields above, as the live mark does on
      // Live.
      if (const auto Url = Text("thumbnail.thumbnails[0].url"); Url && Thumbnail)
        Thumbnail(Url->section(QLatin1Char('?'), 0, 0), *Rec);
      // Moving the pointer leaves the record at its address, so a reference kept by the Thumbnail
      // procedure stays good while List holds the record.
      List.push_back(std::move(Rec));
      // Skipped entries do not count towards the limit.
      if (--Remaining == 0) break;
    }
    return TParseResult::prRead;
  } catch (...) {
    LogException(QStringLiteral("TVideoSearch.Parse"));
    return TParseResult::prFailed;
  }
}

TSearchPage FetchSearchPage(const QString& Url, const TNetSettings& Settings) {
  TSearchPage Page;
  try {
    THTTPClient Client(Settings);
    Client.AcceptEncoding = QStringLiteral("gzip");
    Client.BodyLimit = THTTPClient::MaxTextBodySize;
    QByteArray Body;
    const int Status = Client.Get(Url, Body);
    if (Status != 200) {
      Page.Status = TSearchStatus::ssHttpStatus;
      Page.HttpStatus = Status;
      Page.Detail = QStringLiteral("the video site answered %1").arg(Status);
      return Page;
    }
    Page.Text = DecodeTextLines(Body);
  } catch (const THttpError& E) {
    // Only THttpError has a kind that tells a timeout, a lost connection and a cancel apart; other
    // exceptions end as ssUnreadable.
    Page.Status = FailureStatus(E.Kind());
    Page.Detail = QString::fromStdString(E.what());
  } catch (const std::exception& E) {
    Page.Status = TSearchStatus::ssUnreadable;
    Page.Detail = QString::fromStdString(E.what());
  } catch (...) {
    Page.Status = TSearchStatus::ssUnreadable;
    Page.Detail = QStringLiteral("unknown failure");
  }
  return Page;
}

TVideoSearch::TVideoSearch(const QString& Keyword, bool IsLive, QObject* Receiver, TResultProc OnResult)
    : FKeyword(Keyword),
      FIsLive(IsLive),
      FSettings(CurrentNetSettings()),
      FReceiver(Receiver),
      FOnResult(std::move(OnResult)) {
  // Set in the body because FURL is declared before FSettings: in the initializer list it would
  // read settings not yet constructed.
  FURL = SearchUrlTemplate(FSettings.VideoSite);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TVideoSearch::~TVideoSearch() = default;

void TVideoSearch::run() {
  THttpCancelScope Scope(FCancelled);
  DoNow();
  // Records that were not handed over end with the worker.
  FList.clear();
  // Cancelling overrides whatever status the steps left, and must come before the log line: a
  // transfer broken off on purpose would otherwise be logged as a failure.
  if (FCancelled || AppClosing) FOutcome.Status = TSearchStatus::ssCancelled;
  if (FOutcome.Failed() && !FFailureLogged) LogError(QStringLiteral("TVideoSearch.SearchVideos"), FOutcome.Detail);
}

void TVideoSearch::Fail(TSearchStatus Status, const QString& Detail) {
  FOutcome.Status = Status;
  FOutcome.Detail = FRequestUrl + QStringLiteral(": ") + Detail;
}

void TVideoSearch::DoNow() {
  try {
    if (FKeyword.isEmpty()) return;
    const QString Text = SearchVideos(FKeyword, FIsLive);
    // A failed fetch also returns empty text; parsing that would replace the real reason, such as
    // a timeout, with ssUnreadable.
    if (FOutcome.Status != TSearchStatus::ssOk) return;
    switch (Parse(Text)) {
      case TParseResult::prRead:
        break;
      case TParseResult::prUnreadable:
        Fail(TSearchStatus::ssUnreadable, QStringLiteral("the page holds no results section"));
        return;
      case TParseResult::prFailed:  // logged by the parse
        Fail(TSearchStatus::ssUnreadable, QStringLiteral("the results could not be read"));
        // Keeps run() from writing a second entry for the same failure.
        FFailureLogged = true;
        return;
    }
    // Counted before the hand-over, since the receiver gets the list itself and may move records
    // out of it.
    FOutcome.Count = int(FList.size());
    // Finding nothing is a success with Count 0, and the receiver is not called.
    if (FList.empty() || FCancelled) return;
    if (!Synchronize(FReceiver, [this] { FOnResult(FList); }, FCancelled))
      FOutcome.Status = TSearchStatus::ssCancelled;
  } catch (...) {
    LogException(QStringLiteral("TVideoSearch.DoNow"));
    FOutcome.Status = TSearchStatus::ssUnreadable;
    FFailureLogged = true;
  }
}

QString TVideoSearch::SearchVideos(const QString& Keyword, bool IsLive) {
  try {
    FRequestUrl = SearchPageUrl(FURL, Keyword, IsLive);
    // No address means an empty keyword; the status stays ssOk.
    if (FRequestUrl.isEmpty()) return QString();
    const TSearchPage Page = FetchSearchPage(FRequestUrl, FSettings);
    if (Page.Status != TSearchStatus::ssOk) {
      Fail(Page.Status, Page.Detail);
      FOutcome.HttpStatus = Page.HttpStatus;
      return QString();
    }
    return CutSearchResults(Page.Text);
  } catch (...) {
    LogException(QStringLiteral("TVideoSearch.SearchVideos"));
    FOutcome.Status = TSearchStatus::ssUnreadable;
    FFailureLogged = true;
    return QString();
  }
}

TParseResult TVideoSearch::Parse(const QString& JsonText) {
  // The pictures are fetched together once the entries are read.
  std::vector<TThumbnailJob> Jobs;
  const TParseResult Result =
      ParseSearchResults(JsonText, FSearchResultCount, FList, [&Jobs](const QString& Url, TVideoRec& Rec) {
        // The pointer leads to the record on the heap, so it stays valid while FList grows.
        if (!Url.isEmpty()) Jobs.push_back({Url, &Rec});
      });
  // Returns only when the helpers are done, so no thread is still drawing into a record once DoNow
  // hands the list over.
  GetSearchThumbnails(Jobs, FCancelled);
  return Result;
}
