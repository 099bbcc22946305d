#include "widgets/LogMemoUnit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

#include "stores/LogUnit.h"

void SetLogMemo(QPlainTextEdit* Memo) {
  if (Memo == nullptr) {
    SetLogListener(nullptr);
    return;
  }
  // Over the limit the document drops its first block as each new one comes
  // (no re-layout of the rest), and it keeps no undo history.
  Memo->setMaximumBlockCount(LogMemoMaxLines);
  SetLogListener([Guard = QPointer<QPlainTextEdit>(Memo)](const QString& Line) {
    QPlainTextEdit* Target = Guard.data();
    if (Target == nullptr) return;
    Target->appendPlainText(Line);
    QScrollBar* Bar = Target->verticalScrollBar();
    Bar->setValue(Bar->maximum());
  });
}
