#pragma once
// Small routines shared across the program: the scrapers' string cutter,
// record set-up, clipboard copies and range tests.

#include <QImage>
#include <QString>

#include "core/VideoTypesUnit.h"

// The text before the first Delimiter (case-sensitive); Source loses that
// text and the delimiter. Absent: the whole Source, which becomes empty.
// An empty Source or Delimiter gives "" and leaves Source alone.
QString CutToken(QString& Source, const QString& Delimiter);

// Resets Rec for ID and VideoType, dated now. The old thumbnail is dropped.
void InitVideoRec(PVideoRec Rec, const QString& ID, TVideoType VideoType);

// Puts Text on the clipboard; false when it is empty or there is no clipboard.
bool CopyTextToClipboard(const QString& Text);
// Puts Bitmap on the clipboard as an image; false for a null picture or no
// clipboard. Failures are logged under "CommonUnit.CopyBitmapToClipboard".
bool CopyBitmapToClipboard(const QImage* Bitmap);

// Min <= Value <= Max.
bool IsBetween(int Value, int Min, int Max);
bool IsBetween(float Value, float Min, float Max);
