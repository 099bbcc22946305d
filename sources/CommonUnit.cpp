/*
 * Plain helper functions that keep no state between calls; empty or null input is answered with an
 * empty or false result, or with no action.
 */
#include "sources/CommonUnit.h"

#include <QClipboard>
#include <QGuiApplication>

#include "stores/LogUnit.h"

// Repeated calls walk through a list: "a,b" cut at "," gives "a" and leaves "b", and the next call
// gives "b" and leaves nothing.
QString CutToken(QString& Source, const QString& Delimiter) {
  if (Source.isEmpty() || Delimiter.isEmpty()) return QString();
  const qsizetype At = Source.indexOf(Delimiter);
  if (At < 0) {
    // Swapping empties Source and hands over its text without copying it.
    QString All;
    All.swap(Source);
    return All;
  }
  QString Head = Source.left(At);
  Source.remove(0, At + Delimiter.size());
  return Head;
}

void InitVideoRec(PVideoRec Rec, const QString& ID, TVideoType VideoType) {
  if (Rec == nullptr) return;
  Rec->DateTime = Now();
  Rec->ID = ID;
  Rec->Title.clear();
  Rec->Length.clear();
  Rec->ViewCount.clear();
  Rec->PublishedTime.clear();
  Rec->ThumbnailUrl.clear();
  Rec->Thumbnail = QImage();
  Rec->Live = false;
  Rec->VideoType = VideoType;
  Rec->Registered = false;
  Rec->HistoryDateTime = TDateTime();
  Rec->CamLocation = TCamLocation();
}

bool CopyTextToClipboard(const QString& Text) {
  QClipboard* Board = QGuiApplication::clipboard();
  if (Board == nullptr || Text.isEmpty()) return false;
  Board->setText(Text);
  return true;
}

bool CopyBitmapToClipboard(const QImage* Bitmap) {
  try {
    QClipboard* Board = QGuiApplication::clipboard();
    if (Bitmap == nullptr || Bitmap->isNull() || Board == nullptr) return false;
    Board->setImage(Bitmap->convertToFormat(QImage::Format_ARGB32));
    return true;
  } catch (...) {
    LogException(QStringLiteral("CommonUnit.CopyBitmapToClipboard"));
    return false;
  }
}

bool IsBetween(int Value, int Min, int Max) { return Min <= Value && Value <= Max; }

// Every float converts to double exactly, so widening changes no result. A NaN in any argument
// gives false.
bool IsBetween(float Value, float Min, float Max) {
  return double(Min) <= double(Value) && double(Value) <= double(Max);
}
