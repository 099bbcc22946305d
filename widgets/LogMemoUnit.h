#pragma once
// The Log tab's memo as the log's listener: each log line is appended and
// the memo scrolls to its end. Main thread only.

class QPlainTextEdit;

// Memo shows the log from now on; nullptr for no memo. A memo destroyed
// while it listens is skipped.
void SetLogMemo(QPlainTextEdit* Memo);
