#include "stores/LogUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "bridge/BrowserEmulationUnit.h"
#include "core/DateTimeUnit.h"

QString AppDir;
QString ImagesDir;
QRect DesktopRect;
std::atomic<bool> AppClosing{false};

namespace {

// Appends to the log files are serialised so that lines from several
// threads never interleave.
std::mutex FileMutex;

// Written and read on the main thread only.
QPointer<QPlainTextEdit> LogMemo;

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
  QPlainTextEdit* Memo = LogMemo.data();
  if (Memo == nullptr) return;
  Memo->appendPlainText(Line);
  QScrollBar* Bar = Memo->verticalScrollBar();
  Bar->setValue(Bar->maximum());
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
  const QDateTime When = QDateTime::currentDateTime();
  if (Kind != TLogKind::lkDebug) {
    const QString Line = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), When) + Context + QLatin1Char(':') +
                         Message + QStringLiteral("\r\n");
    AppendToFile(LogFileName(Kind), Line);
  }
  PostToMemo(FormatDateTime(QStringLiteral("hh:nn:ss: "), When) + LogKindLabel(Kind) +
             QLatin1Char('-') + Context + QLatin1Char('-') + Message);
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

void SetLogMemo(QPlainTextEdit* Memo) { LogMemo = Memo; }

void InitAppFolders() {
  try {
    if (AppDir.isEmpty()) AppDir = QCoreApplication::applicationDirPath();
    SetBrowserEmulation();
    ImagesDir = AppDir + QStringLiteral("/Images");
    if (!QDir().mkpath(ImagesDir)) throw std::runtime_error("cannot create the thumbnail folder");
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr) throw std::runtime_error("no screen");
    DesktopRect = Screen->virtualGeometry();
  } catch (...) {
    // The folders are best effort: whoever needs one logs its own failure.
  }
}
