#pragma once
// The program's log.
//
// Every entry goes to the log's listener (the memo of the control window's
// "Log" tab); error,
// info and net-error entries are also appended to a file in AppDir. Safe to
// call from any thread: a file line is written whole, and the memo is only
// touched on the main thread. Once AppClosing is set nothing is logged.
//
// Repeats are folded: once the same entry (kind, context and message) has
// been written RepeatedLinesPerMinute times within a minute of its first
// occurrence, further occurrences in that minute are only counted. When the
// minute has ended, one entry with the message followed by
// " (repeated K more times)" stands for them: it is written by the next log
// call after the minute, or by a main-thread timer at the minute's end,
// whichever comes first. At most RepeatTrackedLines entries are followed at
// a time; when a new one needs room, the oldest one's count is written early.

#include <QDateTime>
#include <QString>
#include <functional>

#include "core/AppStateUnit.h"

enum class TLogKind { lkError, lkInfo, lkNetError, lkDebug };

void WriteLog(TLogKind Kind, const QString& Context, const QString& Message);
void LogError(const QString& Context, const QString& Message);
void LogDebug(const QString& Context);
// Inside a catch block: logs the failure being handled as an error entry
// with its message ("unknown failure" for what is not a std::exception).
void LogException(const QString& Context);

constexpr int RepeatedLinesPerMinute = 10;
constexpr int RepeatTrackedLines = 64;

// Writes the counts of folded repeats whose minute has ended.
void FlushLogRepeats();

// The clock the log stamps entries and counts repeats with; nullptr for the
// real local time. Setting it also forgets every count (for tests).
using TLogClock = std::function<QDateTime()>;
void SetLogClock(TLogClock Clock);

// The file of a kind ("Error.log", ...), or empty for lkDebug.
QString LogFileName(TLogKind Kind);
// The memo label of a kind ("Error", "Info", "NetError", "Debug").
QString LogKindLabel(TLogKind Kind);

// Who shows the log: called on the main thread with each memo line
// ("hh:nn:ss: Kind-Context-Message"), in order; an empty function for
// nobody. Must be set on the main thread (the control window's Log tab
// subscribes through SetLogMemo, widgets/LogMemoUnit).
using TLogListener = std::function<void(const QString& Line)>;
void SetLogListener(TLogListener Listener);
