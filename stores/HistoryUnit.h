#pragma once
// The watch history: one record per video of the video site a player
// started, newest first, kept in "History.dat" in AppDir. The store holds
// the records; the History tab's list shows them and follows Changed.
//
// File: UTF-8 with a byte-order mark, one line per entry ended by CR LF:
// ID, HistoryDateTime, DateTime, Title (to the end of the line, commas
// allowed). Date-times are whole seconds since 1970-01-01 00:00:00 of the
// local time value they hold, without any time-zone conversion.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"

// Seconds since 1970-01-01 00:00:00 of a date-time value (fraction dropped).
qint64 DateTimeToUnixSeconds(TDateTime Value);
TDateTime UnixSecondsToDateTime(qint64 Seconds);

class THistory : public QObject {
  Q_OBJECT
 public:
  // Loads the file.
  THistory();
  // Saves when dirty and frees every record.
  ~THistory() override;

  // Takes over Rec: the video's record moves to the top as the new record.
  // A record whose ID the file cannot hold (see HistoryCanHold) is dropped.
  void Add(std::unique_ptr<TVideoRec> Rec);
  void Save();
  void Sort();
  PVideoRec GetRec(const QString& ID) const;
  // The history's thumbnail of ID, or nullptr.
  const QImage* GetThumbnail(const QString& ID) const;

  int Count() const { return int(FRecs.size()); }
  PVideoRec Rec(int Row) const { return FRecs.at(size_t(Row)).get(); }
  bool Dirty() const { return FDirty; }
  const QString& FileName() const { return FHistoryFilename; }

 signals:
  // The records or their order changed (after Add and Sort); records
  // handed out before may be gone.
  void Changed();

 private:
  void Load();
  int FindItem(const QString& ID) const;

  QString FHistoryFilename;
  bool FDirty = false;
  std::vector<std::unique_ptr<TVideoRec>> FRecs;  // newest first
};

// The text of a history row's first column for a record ("direct", the camera
// service's host, or the ID).
QString HistoryRowLabel(const TVideoRec& Rec);

// Whether a line of the file gives ID back as it is: no comma, no control
// character (line breaks included) and no leading blank. No video ID has one.
bool HistoryCanHold(const QString& ID);
