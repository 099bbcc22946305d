#pragma once
// The Log tab's memo as the log's listener: each log line is appended and
// the memo scrolls to its end. The memo keeps the newest LogMemoMaxLines
// lines only (the log files keep everything), so a program left running for
// days does not grow with its log. Main thread only.

class QPlainTextEdit;

constexpr int LogMemoMaxLines = 5000;

// Memo shows the log from now on, limited to LogMemoMaxLines lines; nullptr
// for no memo. A memo destroyed while it listens is skipped.
void SetLogMemo(QPlainTextEdit* Memo);
