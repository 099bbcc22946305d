/*
 * Parses a settings file into ordered sections and lines in memory, answers typed reads and writes
 * from that image, and saves it back as a whole. The constructor runs Load, which fills FPrelude
 * and FSections, or leaves them empty with a reason in FLoadError when the file cannot be read.
 * The typed readers end in Find; the typed writers end in WriteString, which sets FModified only
 * for a real change. UpdateFile serialises the image with Text and resets FModified once the file
 * is in place.
 */
#include "settings/IniFileUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <stdexcept>

namespace {

// Numbers in the settings never carry group separators, written or read.
QLocale WithoutGroups(QLocale L) {
  // One option acts on output, the other on input; both are needed for a number to survive the
  // round trip. Under a comma locale 1234.5 is written as 1234,5 and not as 1.234,5.
  L.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return L;
}

bool IsComment(const QString& Line) { return Line.startsWith(QLatin1Char(';')) || Line.startsWith(QLatin1Char('#')); }

}  // namespace

std::optional<double> StrToFloatLocale(const QString& Text, const QLocale& Locale) {
  bool Ok = false;
  const double Value = WithoutGroups(Locale).toDouble(Text.trimmed(), &Ok);
  if (!Ok) return std::nullopt;
  return Value;
}

std::optional<double> StrToFloatLocale(const QString& Text) { return StrToFloatLocale(Text, QLocale::system()); }

QString FloatToStrLocale(double Value, int Digits, const QLocale& Locale) {
  // Negative Digits count as 0. With 2 digits, 2.5 gives 2.50 or 2,50, depending on the locale.
  return WithoutGroups(Locale).toString(Value, 'f', qMax(0, Digits));
}

QString FloatToStrLocale(double Value, int Digits) { return FloatToStrLocale(Value, Digits, QLocale::system()); }

TMemIniFile::TMemIniFile(const QString& FileName) : FFileName(FileName) { Load(); }

void TMemIniFile::Load() {
  QFile File(FFileName);
  if (!File.exists()) return;
  // Checked before opening, so an oversized file is never pulled into memory.
  if (File.size() > MaxFileSize) {
    FLoadError = QStringLiteral("the file is larger than %1 bytes and was not read").arg(MaxFileSize);
    return;
  }
  if (!File.open(QIODevice::ReadOnly)) {
    FLoadError = File.errorString();
    return;
  }
  QByteArray Bytes = File.readAll();
  if (Bytes.startsWith("\xEF\xBB\xBF")) Bytes.remove(0, 3);
  const QString Text = QString::fromUtf8(Bytes);

  TSection* Current = nullptr;
  for (QStringView Raw : QStringView(Text).split(QLatin1Char('\n'))) {
    // Splitting at LF accepts both LF and CR LF files; a CR left in place would become part of the
    // value.
    if (Raw.endsWith(QLatin1Char('\r'))) Raw.chop(1);
    const QString Line = Raw.toString();
    const QString Trimmed = Line.trimmed();
    if (Trimmed.isEmpty()) continue;
    if (Line.contains(QChar(0))) {
      ++FDroppedLines;  // binary junk
      continue;
    }
    if (IsComment(Trimmed)) {
      (Current != nullptr ? Current->Lines : FPrelude).push_back({QString(), Trimmed});
      continue;
    }
    if (Trimmed.startsWith(QLatin1Char('[')) && Trimmed.endsWith(QLatin1Char(']'))) {
      const QString Name = Trimmed.mid(1, Trimmed.size() - 2).trimmed();
      // A section that appears twice is continued, not duplicated: keys under a later [a] join an
      // earlier [A]. Current points into FSections, whose growth can move the elements, so it is
      // taken afresh after the push_back.
      Current = FindSection(Name);
      if (Current == nullptr) {
        FSections.push_back({Name, {}});
        Current = &FSections.back();
      }
      continue;
    }
    // Only the first equals sign splits, so a=b=c is key a with value b=c. The untrimmed line is
    // used here so that blanks around the value are kept.
    const int Eq = Line.indexOf(QLatin1Char('='));
    const QString Key = Eq > 0 ? Line.left(Eq).trimmed() : QString();
    if (Current == nullptr || Key.isEmpty()) {
      ++FDroppedLines;  // not a value we could ever read
      continue;
    }
    // Of two equal keys the first wins, as on reading.
    bool Known = false;
    for (const TLine& L : Current->Lines) Known = Known || L.Key.compare(Key, Qt::CaseInsensitive) == 0;
    // A later duplicate is left out without being counted in FDroppedLines.
    if (!Known) Current->Lines.push_back({Key, Line.mid(Eq + 1)});
  }
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& Section) const {
  for (const TSection& S : FSections)
    if (S.Name.compare(Section, Qt::CaseInsensitive) == 0) return &S;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& Section) {
  // The const overload does the search; casting the const away is allowed because this object is
  // not const here.
  return const_cast<TSection*>(static_cast<const TMemIniFile*>(this)->FindSection(Section));
}

// Comments have an empty key and are passed over, so an empty Key finds nothing. The pointer holds
// only until the image changes.
const TMemIniFile::TLine* TMemIniFile::Find(const QString& Section, const QString& Key) const {
  const TSection* S = FindSection(Section);
  if (S == nullptr) return nullptr;
  for (const TLine& L : S->Lines)
    if (!L.Key.isEmpty() && L.Key.compare(Key, Qt::CaseInsensitive) == 0) return &L;
  return nullptr;
}

bool TMemIniFile::ValueExists(const QString& Section, const QString& Key) const { return Find(Section, Key) != nullptr; }

QString TMemIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const {
  const TLine* L = Find(Section, Key);
  return L != nullptr ? L->Value : Default;
}

void TMemIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
  if (Key.trimmed().isEmpty()) return;  // a file line cannot hold an empty key
  // Keys and values are single lines in the file.
  QString Clean = Value;
  // A line break inside a value would be read back as a separate line, perhaps as another key or
  // section. A CR LF pair turns into two blanks.
  Clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  TSection* S = FindSection(Section);
  if (S == nullptr) {
    FSections.push_back({Section, {}});
    S = &FSections.back();
  }
  // The image is modified only by a value that differs from the one it holds.
  for (TLine& L : S->Lines) {
    if (!L.Key.isEmpty() && L.Key.compare(Key, Qt::CaseInsensitive) == 0) {
      // The line keeps its place and the spelling of its key; only the value is replaced.
      if (L.Value != Clean) FModified = true;
      L.Value = Clean;
      return;
    }
  }
  FModified = true;
  S->Lines.push_back({Key, Clean});
}

qint32 TMemIniFile::ReadInteger(const QString& Section, const QString& Key, qint32 Default) const {
  const TLine* L = Find(Section, Key);
  if (L == nullptr) return Default;
  return StrToInt32(L->Value).value_or(Default);
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Key, qint32 Value) {
  WriteString(Section, Key, QString::number(Value));
}

double TMemIniFile::ReadFloat(const QString& Section, const QString& Key, double Default) const {
  const TLine* L = Find(Section, Key);
  if (L == nullptr) return Default;
  return StrToFloatLocale(L->Value).value_or(Default);
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const {
  // The default travels as 1 or 0 and also answers for text that is no integer; 2 or -1 reads as
  // true.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Key, bool Value) {
  WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TMemIniFile::Text() const {
  QString Out;
  const QString Eol = QStringLiteral("\r\n");
  for (const TLine& L : FPrelude) Out += L.Value + Eol;
  for (const TSection& S : FSections) {
    Out += QLatin1Char('[') + S.Name + QLatin1Char(']') + Eol;
    for (const TLine& L : S.Lines) Out += (L.Key.isEmpty() ? L.Value : L.Key + QLatin1Char('=') + L.Value) + Eol;
    // Blank lines of the loaded file are not kept; one after each section takes their place.
    Out += Eol;
  }
  return Out;
}

void TMemIniFile::UpdateFile() {
  // QSaveFile collects the data in a temporary file and replaces the target only in commit(), so a
  // throw before that leaves the former file as it was.
  QSaveFile File(FFileName);
  if (!File.open(QIODevice::WriteOnly))
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(FFileName, File.errorString()).toStdString());
  // The file may hold a password: owner only.
  File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray Bytes = QByteArray("\xEF\xBB\xBF") + Text().toUtf8();
  // A short write and a failed commit both throw before FModified is reset, so changes still count
  // as unsaved.
  if (File.write(Bytes) != Bytes.size() || !File.commit())
    throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(FFileName, File.errorString()).toStdString());
  FModified = false;
}

void TMemIniFile::Clear() {
  FPrelude.clear();
  FSections.clear();
  FModified = true;
}
