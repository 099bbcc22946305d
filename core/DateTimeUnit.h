#pragma once
// Local date-times as the program's files and timers keep them: days since
// 1899-12-30 00:00:00 local time, with the time of day as the fraction.

#include <QDateTime>
#include <QString>

struct TDateTime {
  double Value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double Days) : Value(Days) {}

  friend constexpr bool operator<(TDateTime A, TDateTime B) { return A.Value < B.Value; }
  friend constexpr bool operator>(TDateTime A, TDateTime B) { return A.Value > B.Value; }
  friend constexpr bool operator<=(TDateTime A, TDateTime B) { return A.Value <= B.Value; }
  friend constexpr bool operator>=(TDateTime A, TDateTime B) { return A.Value >= B.Value; }
  friend constexpr bool operator==(TDateTime A, TDateTime B) { return A.Value == B.Value; }
  friend constexpr bool operator!=(TDateTime A, TDateTime B) { return A.Value != B.Value; }
};

constexpr double MSecsPerDay = 86400000.0;

// The current local date and time.
TDateTime Now();

TDateTime IncMilliSecond(TDateTime Value, qint64 MilliSeconds);
TDateTime IncSecond(TDateTime Value, qint64 Seconds);

// Milliseconds from A to B (negative when B is earlier).
qint64 MilliSecondsBetween(TDateTime A, TDateTime B);

TDateTime DateTimeFromQt(const QDateTime& Value);
QDateTime DateTimeToQt(TDateTime Value);

// Formats with the classic pattern letters: "yyyy", "yy", "mm", "m", "dd",
// "d" (date), "hh", "h", "nn", "n", "ss", "s", "zzz" (time). "/" becomes the
// user's date separator and ":" the user's time separator; text in double
// quotes and every other character is copied as it stands.
QString FormatDateTime(const QString& Pattern, const QDateTime& Value);
QString FormatDateTime(const QString& Pattern, TDateTime Value);

// The separators of the user's regional formats ("/" and ":" in the C locale).
QChar DateSeparator();
QChar TimeSeparator();
