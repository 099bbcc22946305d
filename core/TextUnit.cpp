#include "core/TextUnit.h"

int HexDigitValue(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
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
  if (View.startsWith("\xEF\xBB\xBF")) View = View.sliced(3);
  const QString Text = QString::fromUtf8(View);
  QString Out;
  Out.reserve(Text.size() + Text.size() / 16 + 2);
  qsizetype Start = 0;
  const qsizetype N = Text.size();
  const QChar* D = Text.constData();
  for (qsizetype I = 0; I < N; ++I) {
    if (D[I] != QLatin1Char('\r') && D[I] != QLatin1Char('\n')) continue;
    Out.append(D + Start, I - Start);
    Out.append(QLatin1String("\r\n"));
    if (D[I] == QLatin1Char('\r') && I + 1 < N && D[I + 1] == QLatin1Char('\n')) ++I;
    Start = I + 1;
  }
  if (Start < N) {
    Out.append(D + Start, N - Start);
    Out.append(QLatin1String("\r\n"));
  }
  return Out;
}
