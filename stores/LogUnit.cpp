#include "stores/LogUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/DateTimeUnit.h"

namespace {

// Appends to the log files are serialised so that lines from several
// threads never interleave.
std::mutex FileMutex;

// Written and read on the main thread only.
TLogListener LogListener;

void AppendToFile(const QString& FileName, const QString& Line) {
  const QByteArray Bytes = Line.toUtf8();
  std::lock_guard<std::mutex> Lock(FileMutex);
  QFile File(AppDir + QLatin1Char('/') + FileName);
  // A log that cannot be written is skipped: logging runs inside failure
  // handlers, and a second failure there must not take the program down.
  if (!File.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  File.write(Bytes);
}

void AppendToMemo(const QString& Line) {
  if (LogListener) LogListener(Line);
}

// ---- repeat folding

constexpr qint64 RepeatWindowMs = 60 * 1000;

struct TLogEntry {
  TLogKind Kind;
  QString Context;
  QString Message;
};

// One entry being followed: the start of its minute, how often it was
// written in it and how often left out.
struct TRepeat {
  TLogEntry Entry;
  QDateTime Start;
  int Written = 0;
  qint64 Skipped = 0;
};

// Guards the repeat table and the clock.
std::mutex RepeatMutex;
std::vector<TRepeat> Repeats;  // at most RepeatTrackedLines, oldest first
TLogClock LogClock;

QDateTime ClockNow() { return LogClock ? LogClock() : QDateTime::currentDateTime(); }

TLogEntry CountEntry(const TRepeat& R) {
  return {R.Entry.Kind, R.Entry.Context,
          R.Entry.Message + QStringLiteral(" (repeated %1 more times)").arg(R.Skipped)};
}

// Takes the entries whose minute has ended at Now out of the table; the
// count entries of those with left-out repeats go to Out. Under RepeatMutex.
void TakeEnded(const QDateTime& Now, std::vector<TLogEntry>& Out) {
  const auto Ended = [&](const TRepeat& R) { return R.Start.msecsTo(Now) >= RepeatWindowMs; };
  for (const TRepeat& R : Repeats)
    if (Ended(R) && R.Skipped > 0) Out.push_back(CountEntry(R));
  Repeats.erase(std::remove_if(Repeats.begin(), Repeats.end(), Ended), Repeats.end());
}

// Asks the main thread to flush the counts after Ms.
void ArmFlushTimer(qint64 Ms) {
  QCoreApplication* App = QCoreApplication::instance();
  if (App == nullptr) return;
  const int Delay = int(std::clamp<qint64>(Ms, 0, RepeatWindowMs) + 100);
  QMetaObject::invokeMethod(
      App, [App, Delay] { QTimer::singleShot(Delay, Qt::PreciseTimer, App, [] { FlushLogRepeats(); }); },
      Qt::QueuedConnection);
}

void PostToMemo(const QString& Line) {
  QCoreApplication* App = QCoreApplication::instance();
  if (App == nullptr) return;
  if (QThread::currentThread() == App->thread()) {
    AppendToMemo(Line);
    return;
  }
  // From a worker: hand the whole line to the main thread.
  QMetaObject::invokeMethod(App, [Line] { AppendToMemo(Line); }, Qt::QueuedConnection);
}

// One entry, stamped When, to its file (not for debug entries) and the memo.
void WriteEntry(const TLogEntry& E, const QDateTime& When) {
  if (E.Kind != TLogKind::lkDebug) {
    const QString Line = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), When) + E.Context +
                         QLatin1Char(':') + E.Message + QStringLiteral("\r\n");
    AppendToFile(LogFileName(E.Kind), Line);
  }
  PostToMemo(FormatDateTime(QStringLiteral("hh:nn:ss: "), When) + LogKindLabel(E.Kind) + QLatin1Char('-') +
             E.Context + QLatin1Char('-') + E.Message);
}

}  // namespace

QString LogFileName(TLogKind Kind) {
  switch (Kind) {
    case TLogKind::lkError: return QStringLiteral("Error.log");
    case TLogKind::lkInfo: return QStringLiteral("Info.log");
    case TLogKind::lkNetError: return QStringLiteral("NetError.log");
    case TLogKind::lkDebug: break;
  }
  return QString();
}

QString LogKindLabel(TLogKind Kind) {
  switch (Kind) {
    case TLogKind::lkError: return QStringLiteral("Error");
    case TLogKind::lkInfo: return QStringLiteral("Info");
    case TLogKind::lkNetError: return QStringLiteral("NetError");
    case TLogKind::lkDebug: return QStringLiteral("Debug");
  }
  return QString();
}

void WriteLog(TLogKind Kind, const QString& Context, const QString& Message) {
  if (AppClosing) return;
  std::vector<TLogEntry> Counts;
  QDateTime When;
  bool Write = true;
  qint64 FlushInMs = -1;
  {
    std::lock_guard<std::mutex> Lock(RepeatMutex);
    When = ClockNow();
    TakeEnded(When, Counts);
    const auto Same = [&](const TRepeat& R) {
      return R.Entry.Kind == Kind && R.Entry.Context == Context && R.Entry.Message == Message;
    };
    const auto Found = std::find_if(Repeats.begin(), Repeats.end(), Same);
    if (Found == Repeats.end()) {
      if (int(Repeats.size()) >= RepeatTrackedLines) {
        if (Repeats.front().Skipped > 0) Counts.push_back(CountEntry(Repeats.front()));
        Repeats.erase(Repeats.begin());
      }
      Repeats.push_back({{Kind, Context, Message}, When, 1, 0});
    } else if (Found->Written < RepeatedLinesPerMinute) {
      ++Found->Written;
    } else {
      Write = false;
      if (Found->Skipped++ == 0) FlushInMs = RepeatWindowMs - Found->Start.msecsTo(When);
    }
  }
  for (const TLogEntry& E : Counts) WriteEntry(E, When);
  if (Write) WriteEntry({Kind, Context, Message}, When);
  if (FlushInMs >= 0) ArmFlushTimer(FlushInMs);
}

void FlushLogRepeats() {
  if (AppClosing) return;
  std::vector<TLogEntry> Counts;
  QDateTime When;
  {
    std::lock_guard<std::mutex> Lock(RepeatMutex);
    When = ClockNow();
    TakeEnded(When, Counts);
  }
  for (const TLogEntry& E : Counts) WriteEntry(E, When);
}

void SetLogClock(TLogClock Clock) {
  std::lock_guard<std::mutex> Lock(RepeatMutex);
  LogClock = std::move(Clock);
  Repeats.clear();
}

void LogError(const QString& Context, const QString& Message) { WriteLog(TLogKind::lkError, Context, Message); }

void LogDebug(const QString& Context) { WriteLog(TLogKind::lkDebug, Context, QString()); }

void LogException(const QString& Context) {
  const std::exception_ptr Failure = std::current_exception();
  if (!Failure) {
    LogError(Context, QStringLiteral("unknown failure"));
    return;
  }
  try {
    std::rethrow_exception(Failure);
  } catch (const std::exception& E) {
    LogError(Context, QString::fromUtf8(E.what()));
  } catch (...) {
    LogError(Context, QStringLiteral("unknown failure"));
  }
}

void SetLogListener(TLogListener Listener) { LogListener = std::move(Listener); }
