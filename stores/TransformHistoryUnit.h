#pragma once
// The transform store: the direct-view settings of every camera of the camera
// service (brightening, auto levels, crop and rotation), one TRtSpMeData per
// camera, keyed by the camera's 8-character code and kept in "Transform.dat"
// in AppDir, so that a camera looks the same in any player and in a later run.
//
// File: UTF-8 with a byte-order mark, one line per record ended by CR LF, ten
// comma-separated fields without quoting:
//   code, Angle, Left, Top, Right, Bottom, ContrastEffectEnabled,
//   ContrastEffectBrightness, AutoLevelsEnabled, TransFormEnabled
// e.g. "abcd1234,90,100,50,1820,1030,true,0.50,false,true". Numbers always use
// "." (FloatToGeneralText, FloatToFixedText below), Booleans are "true" or
// "false". Every record whose settings differ from a fresh record's is
// written; one without a crop (Left < Right and Top < Bottom) has the empty
// rectangle 0,0,0,0. Records still at their defaults are left out.
//
// Main thread only. No operation throws: failures are logged under
// "TTransformHistory.<Method>" and the store carries on.

#include <QString>
#include <memory>
#include <vector>

#include "core/VideoTypesUnit.h"

// Loading reads at most this many bytes of the file and keeps at most this
// many records; what lies beyond is left out (logged once per load).
constexpr qint64 MaxTransformFileBytes = 4 * 1024 * 1024;
constexpr int MaxTransformRecords = 20000;

// The number formats of the file, "." whatever the locale; a value that is
// not finite is written as 0.
// General: the value widened to double, up to 15 significant digits, trailing
// zeros dropped ("0", "90", "0.100000001490116"); exponent form with a
// capital "E" only below 0.00001 or from 10^15 up ("1.5E-6", "1E20").
QString FloatToGeneralText(float Value);
// Fixed: the value rounded to 7 significant digits, then to exactly two
// decimals, halves away from zero ("0.50", "-0.25", "0.13" for 0.125); a
// result of zero has no sign.
QString FloatToFixedText(float Value);

// Resets Rec and derives its code from Url: a Url of at most 8 characters is
// the code itself; otherwise the first 8 characters after the first "/embed/"
// (empty when there is none). Nothing for a null Rec.
void InitRtSpMeData(PRtSpMeData Rec, const QString& Url);

class TTransformHistory {
 public:
  // Loads the file (LoadNow).
  TTransformHistory();
  // Saves (SaveNow) and frees every record; clears TransformHistory when it
  // points here.
  ~TTransformHistory();
  TTransformHistory(const TTransformHistory&) = delete;
  TTransformHistory& operator=(const TTransformHistory&) = delete;

  // Takes Rec over, after the records already held; nothing for null.
  void Add(std::unique_ptr<TRtSpMeData> Rec);
  // The first record whose code is the 8 characters after the first "/embed/"
  // of Url (case-sensitive), or nullptr: also for a Url of 8 characters or
  // fewer and one whose code is shorter. The record stays the store's;
  // callers change its fields in place.
  PRtSpMeData FindData(const QString& Url);
  // Writes the file atomically; nothing at all when the store is empty (an
  // old file stays). Records whose code holds a comma or a line break are
  // left out: their line would not load back as the same record.
  void SaveNow();
  // Appends the records of the file (a missing file adds none). Empty lines
  // and lines without exactly ten fields are skipped; an unreadable number
  // reads as 0, a Boolean other than "true" as false.
  void LoadNow();

  int Count() const { return int(FList.size()); }
  PRtSpMeData Rec(int Index) const { return FList.at(size_t(Index)).get(); }
  // Set by Add and by a FindData that found a record; cleared by SaveNow.
  bool Dirty() const { return FDirty; }
  QString FileName() const;

 private:
  std::vector<std::unique_ptr<TRtSpMeData>> FList;  // load order, then order of Add
  bool FDirty = false;
};

// The control window's store while it exists; nullptr otherwise.
extern TTransformHistory* TransformHistory;
