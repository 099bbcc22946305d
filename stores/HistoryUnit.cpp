/*
 * Holds the watch history in memory as owned records, ordered by falling DateTime, and mirrors
 * them in a text file. The constructor reads the file once; later records come in through Add,
 * which ends in Sort, where the dirty flag is set and Changed is emitted. The destructor writes
 * the file back when that flag is set. Lookups search the records in order, and the pointers they
 * return stay the store's: they dangle once Add replaces that record.
 */
#include "stores/HistoryUnit.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "resources/ResourceUnit.h"
#include "core/TextUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr double UnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30
QString OneLine(QString Text) {
  // The pair goes first, so that a CR LF becomes one blank and not two.
  Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return Text;
}

}  // namespace

qint64 DateTimeToUnixSeconds(TDateTime Value) {
  // Rounding to whole milliseconds comes before the division because a day fraction is rarely
  // exact in a double: a second stored a hair too low would otherwise be cut to the one before.
  // 25570.5 is 1.5 days, 129600000 ms, and gives 129600.
  const qint64 Ms = qint64(std::llround((Value.Value - UnixEpochDays) * MSecsPerDay));
  return Ms / 1000;  // the fraction is dropped, towards zero
}

TDateTime UnixSecondsToDateTime(qint64 Seconds) { return TDateTime(UnixEpochDays + double(Seconds) / 86400.0); }

QString HistoryRowLabel(const TVideoRec& Rec) {
  switch (Rec.VideoType) {
    case TVideoType::bsDirect: return QStringLiteral("direct");
    case TVideoType::bsRtsp: return QUrl(QString::fromLatin1(DefaultCameraServiceUrl)).host();
    default: return Rec.ID;
  }
}

bool HistoryCanHold(const QString& ID) {
  // Load trims the line before splitting it, so a blank at the front of the ID would be lost. An
  // empty ID passes this check.
  if (ID.startsWith(QLatin1Char(' '))) return false;
  for (const QChar C : ID)
    if (C == QLatin1Char(',') || C.unicode() < 32) return false;
  return true;
}

THistory::THistory() {
  LogDebug(QStringLiteral("THistory.Create"));
  FHistoryFilename = AppDir + QStringLiteral("/History.dat");
  Load();
  FDirty = false;
}

THistory::~THistory() {
  try {
    if (FDirty) Save();
    FRecs.clear();
  } catch (...) {
  }
}

void THistory::Load() {
  QFile File(FHistoryFilename);
  if (!File.exists()) return;
  if (!File.open(QIODevice::ReadOnly)) {
    LogError(QStringLiteral("THistory.Create"), File.errorString());
    return;
  }
  QByteArray Bytes = File.readAll();
  if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);
  const QString Text = QString::fromUtf8(Bytes);
  for (const QString& Raw : Text.split(QLatin1Char('\n'))) {
    const QString Line = TrimBlanks(Raw);
    if (Line.isEmpty()) continue;
    const QStringList Fields = Line.split(QLatin1Char(','));
    if (Fields.size() < 4) continue;
    try {
      bool OkHistory = false;
      bool OkStarted = false;
      const qint64 History = Fields[1].toLongLong(&OkHistory);
      const qint64 Started = Fields[2].toLongLong(&OkStarted);
      if (!OkHistory || !OkStarted) throw std::runtime_error("'" + Line.toStdString() + "' has no valid time");
      auto Rec = std::make_unique<TVideoRec>();
      Rec->ID = Fields[0];
      Rec->HistoryDateTime = UnixSecondsToDateTime(History);
      Rec->DateTime = UnixSecondsToDateTime(Started);
      // The title is everything after the third comma, so "a,100,200,Hello, world" gives "Hello,
      // world".
      Rec->Title = Line.section(QLatin1Char(','), 3);
      Rec->VideoType = TVideoType::bsNone;
      const QString Thumb = ThumbnailFileName(Rec->ID);
      if (!Thumb.isEmpty() && QFile::exists(Thumb)) Rec->Thumbnail.load(Thumb);
      // Covers both a missing thumbnail file and one that failed to load.
      if (Rec->Thumbnail.isNull()) Rec->Thumbnail = NoImageBitmap.copy();
      FRecs.push_back(std::move(Rec));
    } catch (...) {
      // A bad line is skipped; the lines after it still load.
      LogException(QStringLiteral("THistory.Create"));
    }
  }
  // Sorts here and not through Sort, which would mark the freshly loaded store dirty and emit
  // Changed. Records with equal times keep their file order.
  std::stable_sort(FRecs.begin(), FRecs.end(),
                   [](const auto& A, const auto& B) { return A->DateTime.Value > B->DateTime.Value; });
}

int THistory::FindItem(const QString& ID) const {
  if (ID.isEmpty()) return -1;
  for (size_t I = 0; I < FRecs.size(); ++I)
    if (FRecs[I]->ID == ID) return int(I);
  return -1;
}

void THistory::Add(std::unique_ptr<TVideoRec> Rec) {
  // Saved, such an ID would load back as another one (or not at all).
  if (!Rec || !HistoryCanHold(Rec->ID)) return;
  const int Old = FindItem(Rec->ID);
  if (Old >= 0) FRecs.erase(FRecs.begin() + Old);
  // Inserted at the front, the record stays ahead of others with the same DateTime, because the
  // sort is stable; one with a later DateTime still ends up above it.
  FRecs.insert(FRecs.begin(), std::move(Rec));
  Sort();
}

void THistory::Sort() {
  std::stable_sort(FRecs.begin(), FRecs.end(),
                   [](const auto& A, const auto& B) { return A->DateTime.Value > B->DateTime.Value; });
  FDirty = true;
  emit Changed();
}

void THistory::Save() {
  QString Text;
  try {
    for (const auto& Rec : FRecs)
      Text += OneLine(Rec->ID) + QLatin1Char(',') + QString::number(DateTimeToUnixSeconds(Rec->HistoryDateTime)) +
              QLatin1Char(',') + QString::number(DateTimeToUnixSeconds(Rec->DateTime)) + QLatin1Char(',') +
              OneLine(Rec->Title) + QStringLiteral("\r\n");
  } catch (...) {
    LogException(QStringLiteral("THistory.Save"));
  }
  QSaveFile File(FHistoryFilename);
  const QByteArray Bytes = QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
  // QSaveFile replaces the old file in commit, so a failed open or short write leaves the previous
  // history intact. FDirty then stays set and the destructor tries again.
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit()) {
    LogError(QStringLiteral("THistory.Save"), QStringLiteral("cannot write %1").arg(FHistoryFilename));
    return;
  }
  FDirty = false;
}

PVideoRec THistory::GetRec(const QString& ID) const {
  const int Row = FindItem(ID);
  return Row < 0 ? nullptr : FRecs[size_t(Row)].get();
}

const QImage* THistory::GetThumbnail(const QString& ID) const {
  const PVideoRec Rec = GetRec(ID);
  // The image lives inside the record, so this pointer is valid no longer than the record itself.
  return Rec == nullptr || Rec->Thumbnail.isNull() ? nullptr : &Rec->Thumbnail;
}
