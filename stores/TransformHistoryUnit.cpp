/*
 * Holds the records in memory as a list and converts them to and from comma-separated text. The
 * constructor fills the list through LoadNow, which passes each line's fields through
 * InitRtSpMeData and FieldNumber. FindData then hands out pointers into the list for callers to
 * edit in place. FDirty, set by Add and by a successful FindData, decides whether the destructor
 * calls SaveNow, which turns the records back into lines with RecordLine and the two number
 * formatters.
 */
#include "stores/TransformHistoryUnit.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

#include "stores/LogUnit.h"

TTransformHistory* TransformHistory = nullptr;

namespace {

const QString EmbedMarker = QStringLiteral("/embed/");
constexpr int CodeLength = 8;

// The first 8 characters after the first "/embed/"; empty without one.
QString CodeAfterEmbed(const QString& Url) {
  const qsizetype At = Url.indexOf(EmbedMarker);
  if (At < 0) return QString();
  // Near the end of Url this yields fewer than 8 characters, which FindData checks for. A query
  // counts like any other text: "/embed/abc?x=1" gives "abc?x=1".
  return Url.mid(At + EmbedMarker.size(), CodeLength);
}

// The digits of Value rounded to Digits significant digits, and the decimal
// exponent of the first one: Value = d.ddd x 10^Exponent.
void DecimalDigits(double Value, int Digits, QString& Mantissa, int& Exponent) {
  // The 'e' format does the rounding, with one digit before the point and Digits - 1 after it:
  // 0.125 with 7 digits is "1.250000e-01", so Mantissa is "1250000" and Exponent -1.
  const QString Text = QString::number(std::fabs(Value), 'e', Digits - 1);  // "d.ddde+XX", never localised
  const qsizetype E = Text.indexOf(QLatin1Char('e'));
  Mantissa = Text.left(E);
  Mantissa.remove(QLatin1Char('.'));
  Exponent = Text.mid(E + 1).toInt();
}

QString BoolText(bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); }

// A number field of the file; anything unreadable or out of range gives 0.
float FieldNumber(const QString& Field) {
  bool Ok = false;
  const double Value = QLocale::c().toDouble(Field, &Ok);
  // The range is checked before the cast, because converting a double beyond float's range is
  // undefined.
  if (!Ok || !std::isfinite(Value) || std::fabs(Value) > double(std::numeric_limits<float>::max())) return 0;
  return float(Value);
}

// The format has no quoting: a code such as "ab,c" would make eleven fields, and LoadNow would
// skip the line.
bool CanHoldCode(const QString& Code) {
  for (const QChar C : Code)
    if (C == QLatin1Char(',') || C == QLatin1Char('\r') || C == QLatin1Char('\n')) return false;
  return true;
}

// Compares the edges as the floats RecordLine writes, so edges that become equal on narrowing
// count as no crop.
bool HasSelection(const TRtSpMeData& Rec) {
  const QRectF& R = Rec.SelectionRect;
  return float(R.left()) < float(R.right()) && float(R.top()) < float(R.bottom());
}

// Whether Rec holds anything a fresh record (InitRtSpMeData) does not: a
// crop, a rotation, brightening or its amount, auto levels, transform on.
bool DiffersFromDefaults(const TRtSpMeData& Rec) {
  return HasSelection(Rec) || Rec.Angle != 0 || Rec.ContrastEffectEnabled || Rec.ContrastEffectBrightness != 0 ||
         Rec.AutoLevelsEnabled || Rec.TransFormEnabled;
}

QString RecordLine(const TRtSpMeData& Rec) {
  // Without a crop the rectangle is written empty (0,0,0,0), whatever
  // degenerate corners it holds.
  const QRectF R = HasSelection(Rec) ? Rec.SelectionRect : QRectF();
  const QChar Comma = QLatin1Char(',');
  // The order must match the field indexes in LoadNow. Brightness keeps only two decimals, so
  // 0.125 comes back as 0.13.
  return Rec.RtspMeID + Comma + FloatToGeneralText(Rec.Angle) + Comma + FloatToGeneralText(float(R.left())) + Comma +
         FloatToGeneralText(float(R.top())) + Comma + FloatToGeneralText(float(R.right())) + Comma +
         FloatToGeneralText(float(R.bottom())) + Comma + BoolText(Rec.ContrastEffectEnabled) + Comma +
         FloatToFixedText(Rec.ContrastEffectBrightness) + Comma + BoolText(Rec.AutoLevelsEnabled) + Comma +
         BoolText(Rec.TransFormEnabled) + QStringLiteral("\r\n");
}

}  // namespace

QString FloatToGeneralText(float Value) {
  const double V = double(Value);
  if (!std::isfinite(V) || V == 0) return QStringLiteral("0");
  QString Digits;
  int Exponent = 0;
  DecimalDigits(V, 15, Digits, Exponent);
  while (Digits.size() > 1 && Digits.endsWith(QLatin1Char('0'))) Digits.chop(1);
  QString Text;
  // The test is on the widened value's exponent: the float nearest 0.00001 is slightly below it,
  // so it is written as "9.99999974737875E-6".
  if (Exponent < -5 || Exponent >= 15) {
    Text = Digits.left(1);
    if (Digits.size() > 1) Text += QLatin1Char('.') + Digits.mid(1);
    Text += QLatin1Char('E') + QString::number(Exponent);
  } else if (Exponent < 0) {
    // 0.0625 has digits "625" and exponent -2, so one zero goes between the point and the digits.
    Text = QStringLiteral("0.") + QString(-Exponent - 1, QLatin1Char('0')) + Digits;
  } else if (Digits.size() <= Exponent + 1) {
    // Puts back zeros that were stripped as trailing ones: 90 arrives as "9" with exponent 1 and
    // gets one zero.
    Text = Digits + QString(Exponent + 1 - Digits.size(), QLatin1Char('0'));
  } else {
    Text = Digits.left(Exponent + 1) + QLatin1Char('.') + Digits.mid(Exponent + 1);
  }
  return V < 0 ? QLatin1Char('-') + Text : Text;
}

QString FloatToFixedText(float Value) {
  const double V = double(Value);
  if (!std::isfinite(V) || V == 0) return QStringLiteral("0.00");
  QString Digits;  // 7 of them
  int Exponent = 0;
  DecimalDigits(V, 7, Digits, Exponent);
  const QString Sign = V < 0 ? QStringLiteral("-") : QString();
  if (Exponent >= 4) {
    // Seven digits reach no further than the second decimal: nothing to round.
    const QString Whole = Exponent + 1 >= Digits.size()
                              ? Digits + QString(Exponent + 1 - Digits.size(), QLatin1Char('0'))
                              : Digits.left(Exponent + 1);
    // 123456.7 has only one digit left after the whole part, so the padding makes it "123456.70".
    const QString Fraction = (Digits.mid(Exponent + 1) + QStringLiteral("00")).left(2);
    return Sign + Whole + QLatin1Char('.') + Fraction;
  }
  // Hundredths, rounded at the first dropped digit.
  const int Keep = Exponent + 3;
  // Keep is the number of leading digits that make up the hundredths, at most 6 here, so at(Keep)
  // stays within the seven digits. 0.125 gives "12" and a dropped 5, hence 13. At Keep 0 the first
  // digit alone decides (0.006 becomes 0.01); below that the result is zero.
  qint64 Hundredths = 0;
  if (Keep >= 0) {
    Hundredths = Keep > 0 ? Digits.left(Keep).toLongLong() : 0;
    if (Digits.at(Keep) >= QLatin1Char('5')) ++Hundredths;
  }
  if (Hundredths == 0) return QStringLiteral("0.00");
  return Sign + QString::number(Hundredths / 100) + QLatin1Char('.') +
         QStringLiteral("%1").arg(Hundredths % 100, 2, 10, QLatin1Char('0'));
}

void InitRtSpMeData(PRtSpMeData Rec, const QString& Url) {
  if (Rec == nullptr) return;
  *Rec = TRtSpMeData();
  Rec->RtspMeID = Url.size() <= CodeLength ? Url : CodeAfterEmbed(Url);
  Rec->SelectionRect = QRectF(QPointF(0, 0), QPointF(0, 0));
}

TTransformHistory::TTransformHistory() {
  LogDebug(QStringLiteral("TTransformHistory.Create"));
  FDirty = false;
  LoadNow();
  LogDebug(QStringLiteral("TTransformHistory.Create(%1)").arg(Count()));
}

// Saving comes before clearing, since SaveNow does nothing for an empty list. Pointers obtained
// from FindData or Rec are invalid afterwards.
TTransformHistory::~TTransformHistory() {
  if (FDirty) SaveNow();
  try {
    FList.clear();
  } catch (...) {
    LogException(QStringLiteral("TTransformHistory.Destroy"));
  }
  // Compared first, so that freeing some other store leaves the pointer to the current one alone.
  if (TransformHistory == this) TransformHistory = nullptr;
}

QString TTransformHistory::FileName() const { return AppDir + QStringLiteral("/Transform.dat"); }

// Leaves FDirty alone and does not look for duplicates: a second call would add every record
// again, and FindData would go on returning the first copies.
void TTransformHistory::LoadNow() {
  try {
    QFile File(FileName());
    if (!File.exists()) return;
    if (!File.open(QIODevice::ReadOnly)) {
      LogError(QStringLiteral("TTransformHistory.LoadNow"), File.errorString());
      return;
    }
    // One byte more than the limit tells a file of exactly that size from a longer one.
    QByteArray Bytes = File.read(MaxTransformFileBytes + 1);
    QStringList Problems;
    if (Bytes.size() > MaxTransformFileBytes) {
      // Only whole lines of the first part count.
      Bytes.truncate(MaxTransformFileBytes);
      // Without any line break both searches give -1, so nothing is kept.
      Bytes.truncate(std::max(Bytes.lastIndexOf('\n'), Bytes.lastIndexOf('\r')) + 1);
      Problems << QStringLiteral("only the first %1 bytes were read").arg(MaxTransformFileBytes);
    }
    if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);
    const QString Text = QString::fromUtf8(Bytes);
    Bytes.clear();

    int Skipped = 0;
    bool Full = false;
    qsizetype Start = 0;
    const qsizetype Size = Text.size();
    while (Start < Size) {
      // A line ends at CR LF, CR or LF.
      qsizetype End = Start;
      while (End < Size && Text.at(End) != QLatin1Char('\r') && Text.at(End) != QLatin1Char('\n')) ++End;
      const QString Line = Text.mid(Start, End - Start);
      // After a last line without a line break Start becomes Size + 1, which also ends the loop.
      Start =
          End + (End + 1 < Size && Text.at(End) == QLatin1Char('\r') && Text.at(End + 1) == QLatin1Char('\n') ? 2 : 1);
      if (Line.isEmpty()) continue;
      const QStringList Fields = Line.split(QLatin1Char(','));
      if (Fields.size() != 10) {
        ++Skipped;
        continue;
      }
      // Tested only once a line has ten fields, so blank or malformed lines after the last
      // permitted record do not report the store as full.
      if (Count() >= MaxTransformRecords) {
        Full = true;
        break;
      }
      auto Rec = std::make_unique<TRtSpMeData>();
      // The code field follows the same rule as a Url: one longer than 8 characters without
      // "/embed/" ends up empty.
      InitRtSpMeData(Rec.get(), Fields[0]);
      Rec->Angle = FieldNumber(Fields[1]);
      // Corners are taken as they stand, even reversed; HasSelection sorts out degenerate ones
      // when saving.
      Rec->SelectionRect = QRectF(QPointF(FieldNumber(Fields[2]), FieldNumber(Fields[3])),
                                  QPointF(FieldNumber(Fields[4]), FieldNumber(Fields[5])));
      // The comparison is case-sensitive, so "True" reads as false.
      Rec->ContrastEffectEnabled = Fields[6] == QLatin1String("true");
      Rec->ContrastEffectBrightness = FieldNumber(Fields[7]);
      Rec->AutoLevelsEnabled = Fields[8] == QLatin1String("true");
      Rec->TransFormEnabled = Fields[9] == QLatin1String("true");
      FList.push_back(std::move(Rec));
    }
    if (Skipped > 0) Problems << QStringLiteral("%1 lines without ten fields were skipped").arg(Skipped);
    if (Full) Problems << QStringLiteral("only the first %1 records were kept").arg(MaxTransformRecords);
    if (!Problems.isEmpty())
      LogError(QStringLiteral("TTransformHistory.LoadNow"),
               FileName() + QStringLiteral(": ") + Problems.join(QStringLiteral("; ")));
  } catch (...) {
    LogException(QStringLiteral("TTransformHistory.LoadNow"));
  }
}

// A non-empty list whose records are all at their defaults still replaces the file, leaving just
// the byte-order mark. On failure FDirty stays as it was, so a store with changes is saved again
// by the destructor.
void TTransformHistory::SaveNow() {
  if (FList.empty()) return;
  QByteArray Bytes;
  try {
    QString Text;
    for (const auto& Rec : FList)
      if (DiffersFromDefaults(*Rec) && CanHoldCode(Rec->RtspMeID)) Text += RecordLine(*Rec);
    Bytes = QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
  } catch (...) {
    LogException(QStringLiteral("TTransformHistory.SaveNow"));
    return;
  }
  QSaveFile File(FileName());
  // Returning before a successful commit leaves the previous file in place, because QSaveFile
  // writes to a temporary file until then.
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit()) {
    LogError(QStringLiteral("TTransformHistory.SaveNow"),
             QStringLiteral("cannot write %1: %2").arg(FileName(), File.errorString()));
    return;
  }
  FDirty = false;
}

// Does not check for a code already held: FindData returns the earlier record, so a later
// duplicate is never found by it.
void TTransformHistory::Add(std::unique_ptr<TRtSpMeData> Rec) {
  if (!Rec) return;
  try {
    FList.push_back(std::move(Rec));
    FDirty = true;
  } catch (...) {
    LogException(QStringLiteral("TTransformHistory.Add"));
  }
}

// Searches the list from the front. The pointer stays valid while the list grows, because the
// vector moves only the owning pointers and not the records.
PRtSpMeData TTransformHistory::FindData(const QString& Url) {
  try {
    if (FList.empty() || Url.size() <= CodeLength) return nullptr;
    const QString Key = CodeAfterEmbed(Url);
    if (Key.size() != CodeLength) return nullptr;
    for (const auto& Rec : FList)
      if (Rec->RtspMeID == Key) {
        // Changes made through the returned pointer cannot be noticed here, so every hit counts as
        // one, even if the caller only reads.
        FDirty = true;
        return Rec.get();
      }
  } catch (...) {
    LogException(QStringLiteral("TTransformHistory.FindData"));
  }
  return nullptr;
}
