#include "core/TextUnit.h"

#include <QStringDecoder>

int HexDigitValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

QString WithoutTrailingSlashes(QString Base) {
  while (Base.endsWith(QLatin1Char('/'))) Base.chop(1);
  return Base;
}

QString TrimBlanks(const QString& Text) {
  qsizetype B = 0;
  qsizetype E = Text.size();
  while (B < E && Text[B].unicode() <= 32) ++B;
  while (E > B && Text[E - 1].unicode() <= 32) --E;
  return Text.mid(B, E - B);
}

std::optional<qint32> StrToInt32(const QString& Text) {
  QString S = Text.trimmed();
  bool Negative = false;
  if (S.startsWith(QLatin1Char('-')) || S.startsWith(QLatin1Char('+'))) {
    Negative = S.startsWith(QLatin1Char('-'));
    S.remove(0, 1);
  }
  int Base = 10;
  if (S.startsWith(QLatin1Char('$'))) {
    Base = 16;
    S.remove(0, 1);
  } else if (S.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    Base = 16;
    S.remove(0, 2);
  }
  if (S.isEmpty()) return std::nullopt;
  for (const QChar C : S) {
    const bool Digit = Base == 16 ? HexDigitValue(C.unicode()) >= 0 : C.isDigit() && C.unicode() < 128;
    if (!Digit) return std::nullopt;
  }
  bool Ok = false;
  const qulonglong Magnitude = S.toULongLong(&Ok, Base);
  if (!Ok) return std::nullopt;
  if (Base == 16) {
    if (Magnitude > 0xFFFFFFFFull) return std::nullopt;
    const qint32 Bits = qint32(quint32(Magnitude));
    return Negative ? qint32(0u - quint32(Bits)) : Bits;
  }
  const qlonglong Signed = Negative ? -qlonglong(Magnitude) : qlonglong(Magnitude);
  if (Magnitude > 0x80000000ull || Signed > 0x7FFFFFFFll || Signed < -0x80000000ll) return std::nullopt;
  return qint32(Signed);
}

QString DecodeTextLines(const QByteArray& Bytes) {
  QByteArrayView View(Bytes);
  // The byte-order mark is skipped, and a second one right after it too.
  for (int I = 0; I < 2 && View.startsWith("\xEF\xBB\xBF"); ++I) View = View.sliced(3);
  const char* const Begin = View.data();
  const char* const End = Begin + View.size();

  // The line ends first: each becomes CR LF, and UTF-8 never decodes to more
  // UTF-16 units than it has bytes, so the text fits in Bound and is written
  // once, straight into its own buffer (no decoded copy, no regrowth).
  qsizetype LineEnds = 0;
  qsizetype LineEndBytes = 0;
  for (const char* P = Begin; P < End; ++P) {
    if (*P != '\r' && *P != '\n') continue;
    ++LineEnds;
    ++LineEndBytes;
    if (*P == '\r' && P + 1 < End && P[1] == '\n') {
      ++P;
      ++LineEndBytes;
    }
  }
  const qsizetype Bound = (View.size() - LineEndBytes) + 2 * (LineEnds + 1) + 1;
  QString Out(Bound, Qt::Uninitialized);
  QChar* const First = Out.data();
  QChar* W = First;

  // A line goes through the decoder together with its line-end byte, so a
  // broken sequence at the end of a line decodes exactly as it would within
  // the whole text; the line-end character it gives is then rewritten.
  QStringDecoder Decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const char* Start = Begin;
  for (const char* P = Begin; P < End; ++P) {
    if (*P != '\r' && *P != '\n') continue;
    if (P > Start) W = Decoder.appendToBuffer(W, QByteArrayView(Start, P + 1)) - 1;
    *W++ = u'\r';
    *W++ = u'\n';
    if (*P == '\r' && P + 1 < End && P[1] == '\n') ++P;
    Start = P + 1;
  }
  if (Start < End) {
    W = Decoder.appendToBuffer(W, QByteArrayView(Start, End));
    *W++ = u'\r';
    *W++ = u'\n';
  }
  Out.resize(W - First);
  // Multi-byte text can leave much room over; giving it back shrinks the
  // block in place.
  if (Bound - Out.size() > Out.size() / 8) Out.squeeze();
  return Out;
}
