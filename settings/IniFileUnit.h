#pragma once
// The settings file held in memory (a TMemIniFile stand-in).
//
// File form: UTF-8 with a byte-order mark, CR LF line ends; "[Section]"
// lines open sections, "Key=Value" lines hold values, lines starting with
// ";" or "#" are comments and kept. Section and key names match without
// regard to letter case. A new key goes to the end of its section, a new
// section to the end of the file; keys and sections the program does not
// know survive a flush. Nothing reaches the disk before UpdateFile().

#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

#include "core/TextUnit.h"

// A float with the user's locale decimal separator. Group separators are
// rejected, so that under a locale whose group separator is "." the text
// "1.500" is no number rather than 1500. Surrounding blanks are ignored.
std::optional<double> StrToFloatLocale(const QString& Text);
std::optional<double> StrToFloatLocale(const QString& Text, const QLocale& Locale);
// Fixed point with Digits decimals and the user's decimal separator, no
// group separators.
QString FloatToStrLocale(double Value, int Digits);
QString FloatToStrLocale(double Value, int Digits, const QLocale& Locale);

class TMemIniFile {
 public:
  // Files larger than this are not read (treated as empty).
  static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

  // Loads FileName. A missing file is an empty image. A file that cannot be
  // read (unopenable, too large) is treated as empty and LoadError() says
  // why; lines that are neither sections, values nor comments are dropped
  // and counted in DroppedLines().
  explicit TMemIniFile(const QString& FileName);

  const QString& FileName() const { return FFileName; }
  const QString& LoadError() const { return FLoadError; }
  int DroppedLines() const { return FDroppedLines; }
  bool Modified() const { return FModified; }

  bool ValueExists(const QString& Section, const QString& Key) const;
  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  void WriteString(const QString& Section, const QString& Key, const QString& Value);
  // Default when absent or not an integer ("$" and "0x" hexadecimal accepted).
  qint32 ReadInteger(const QString& Section, const QString& Key, qint32 Default) const;
  void WriteInteger(const QString& Section, const QString& Key, qint32 Value);
  // Default when absent or not a number (locale decimal separator).
  double ReadFloat(const QString& Section, const QString& Key, double Default) const;
  // Read as an integer, non-zero is true; default when absent or not an integer.
  bool ReadBool(const QString& Section, const QString& Key, bool Default) const;
  void WriteBool(const QString& Section, const QString& Key, bool Value);

  // The whole image as the file holds it (without the byte-order mark).
  QString Text() const;
  // Writes the whole image to the file, atomically and readable by the
  // owner only. Throws std::runtime_error when the file cannot be written.
  void UpdateFile();
  // Empties the image (the file is untouched until the next flush).
  void Clear();

 private:
  struct TLine {
    QString Key;    // empty for a comment
    QString Value;  // the value, or the whole comment line
  };
  struct TSection {
    QString Name;
    std::vector<TLine> Lines;
  };

  void Load();
  const TLine* Find(const QString& Section, const QString& Key) const;
  TSection* FindSection(const QString& Section);
  const TSection* FindSection(const QString& Section) const;

  QString FFileName;
  QString FLoadError;
  int FDroppedLines = 0;
  bool FModified = false;
  // Comments before the first section.
  std::vector<TLine> FPrelude;
  std::vector<TSection> FSections;
};
