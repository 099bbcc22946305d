/*
 * Converts between Qt date-times and a day count held in a double, does arithmetic on that count
 * and formats it as text. Qt values are the common ground: Now comes in through DateTimeFromQt,
 * and the day-count form of FormatDateTime goes out through DateTimeToQt. The two conversions must
 * keep the same sign rule for days before the base date.
 */
#include "core/DateTimeUnit.h"

#include <QLocale>
#include <cmath>

namespace {

const QDate BaseDate(1899, 12, 30);

// The first character of a locale format that is not a pattern letter.
QChar SeparatorIn(const QString& Format, QChar Fallback) {
  // Quoted text in a locale format is literal, so punctuation inside it must not be taken for the
  // separator.
  bool InQuote = false;
  for (const QChar C : Format) {
    if (C == QLatin1Char('\'')) {
      InQuote = !InQuote;
      continue;
    }
    if (InQuote || C.isLetterOrNumber() || C.isSpace()) continue;
    return C;
  }
  return Fallback;
}

// Length of the run of one letter from Pos, ignoring case, so "Mm" counts 2. Pos must lie inside
// Pattern.
int CountRun(const QString& Pattern, int Pos) {
  const QChar C = Pattern.at(Pos).toLower();
  int N = 1;
  while (Pos + N < Pattern.size() && Pattern.at(Pos + N).toLower() == C) ++N;
  return N;
}

QString Padded(int Value, int Width) { return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0')); }

}  // namespace

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }

TDateTime IncMilliSecond(TDateTime Value, qint64 MilliSeconds) {
  return TDateTime(Value.Value + double(MilliSeconds) / MSecsPerDay);
}

TDateTime IncSecond(TDateTime Value, qint64 Seconds) { return IncMilliSecond(Value, Seconds * 1000); }

qint64 MilliSecondsBetween(TDateTime A, TDateTime B) {
  // Rounded, not truncated: a difference of days is rarely exact in binary and could otherwise
  // lose a millisecond.
  return qint64(std::llround((B.Value - A.Value) * MSecsPerDay));
}

TDateTime DateTimeFromQt(const QDateTime& Value) {
  const QDateTime Local = Value.toLocalTime();
  const double Days = double(BaseDate.daysTo(Local.date()));
  // 06:00 gives 0.25, so 1899-12-29 06:00 has Days -1 and becomes -1.25, not -0.75.
  const double Fraction = double(Local.time().msecsSinceStartOfDay()) / MSecsPerDay;
  // Before the base date the fraction still counts forward from midnight.
  return TDateTime(Days < 0 ? Days - Fraction : Days + Fraction);
}

QDateTime DateTimeToQt(TDateTime Value) {
  const double WholeDays = std::trunc(Value.Value);
  // The sign belongs to the day alone: -1.25 splits into day -1 and 0.25, again 06:00. Rounding
  // may reach a full 86400000 ms, which addMSecs carries into the next day.
  const qint64 Ms = qint64(std::llround(std::fabs(Value.Value - WholeDays) * MSecsPerDay));
  const QDate Date = BaseDate.addDays(qint64(WholeDays));
  return QDateTime(Date, QTime(0, 0)).addMSecs(Ms);
}

QChar DateSeparator() {
  // Read once per run, so a later change of the regional settings is not seen.
  static const QChar Sep = SeparatorIn(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
  return Sep;
}

QChar TimeSeparator() {
  static const QChar Sep = SeparatorIn(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
  return Sep;
}

QString FormatDateTime(const QString& Pattern, TDateTime Value) {
  return FormatDateTime(Pattern, DateTimeToQt(Value));
}

QString FormatDateTime(const QString& Pattern, const QDateTime& Value) {
  const QDate D = Value.date();
  const QTime T = Value.time();
  QString Out;
  Out.reserve(Pattern.size() + 8);
  for (int I = 0; I < Pattern.size();) {
    const QChar C = Pattern.at(I);
    // A character outside Latin-1 gives 0 here and so takes the default branch.
    const char L = C.toLower().toLatin1();
    const int N = CountRun(Pattern, I);
    switch (L) {
      case 'y':
        Out += N >= 3 ? Padded(D.year(), 4) : Padded(D.year() % 100, 2);
        break;
      case 'm':
        Out += N >= 2 ? Padded(D.month(), 2) : QString::number(D.month());
        break;
      case 'd':
        Out += N >= 2 ? Padded(D.day(), 2) : QString::number(D.day());
        break;
      case 'h':
        Out += N >= 2 ? Padded(T.hour(), 2) : QString::number(T.hour());
        break;
      case 'n':
        Out += N >= 2 ? Padded(T.minute(), 2) : QString::number(T.minute());
        break;
      case 's':
        Out += N >= 2 ? Padded(T.second(), 2) : QString::number(T.second());
        break;
      case 'z':
        Out += N >= 3 ? Padded(T.msec(), 3) : QString::number(T.msec());
        break;
      case '/':
        Out += QString(DateSeparator()).repeated(N);
        break;
      case ':':
        Out += QString(TimeSeparator()).repeated(N);
        break;
      case '"': {
        const int End = Pattern.indexOf(QLatin1Char('"'), I + 1);
        // An unclosed quote copies everything to the end of the pattern.
        const int Stop = End < 0 ? Pattern.size() : End;
        Out += Pattern.mid(I + 1, Stop - I - 1);
        I = Stop + 1;
        continue;
      }
      default:
        Out += Pattern.mid(I, N);
        break;
    }
    I += N;
  }
  return Out;
}
