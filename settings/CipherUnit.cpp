/*
 * Turns a text into the Base64 form of its enciphered bytes and back. Both directions start from
 * the same key and step it with NextKey after each byte, feeding in the cipher byte, so they agree
 * only while they share the start value and the step. An exception on either path is logged and
 * gives an empty text.
 */
#include "settings/CipherUnit.h"

#include <QByteArray>

#include "stores/LogUnit.h"

namespace {

// The running key's start value, multiplier and addend. Changing them makes
// every stored password unreadable.
constexpr quint16 StartKey = 0x3B71;
constexpr quint16 KeyMultiplier = 0xA7C3;
constexpr quint16 KeyAddend = 0x1D59;

quint16 NextKey(quint8 Cipher, quint16 Key) { return quint16(quint16(Cipher + Key) * KeyMultiplier + KeyAddend); }

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six bits of a Base64 character; characters outside the alphabet count as 0.
quint32 SixBits(char C) {
  if (C >= 'A' && C <= 'Z') return quint32(C - 'A');
  if (C >= 'a' && C <= 'z') return quint32(C - 'a' + 26);
  if (C >= '0' && C <= '9') return quint32(C - '0' + 52);
  if (C == '+') return 62;
  if (C == '/') return 63;
  return 0;
}

QByteArray EncodeBase64(const QByteArray& Bytes) {
  QByteArray Out;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  for (int I = 0; I < Bytes.size(); I += 3) {
    // The last group may hold one or two bytes, and "=" fills it up: the single byte 0x41 becomes
    // "QQ==".
    const int N = qMin(3, int(Bytes.size()) - I);
    quint32 Group = quint32(quint8(Bytes[I])) << 16;
    if (N > 1) Group |= quint32(quint8(Bytes[I + 1])) << 8;
    if (N > 2) Group |= quint32(quint8(Bytes[I + 2]));
    Out += Alphabet[(Group >> 18) & 63];
    Out += Alphabet[(Group >> 12) & 63];
    Out += N > 1 ? Alphabet[(Group >> 6) & 63] : '=';
    Out += N > 2 ? Alphabet[Group & 63] : '=';
  }
  return Out;
}

// Four characters at a time; a trailing group of fewer than four is ignored.
QByteArray DecodeBase64(const QByteArray& Text) {
  QByteArray Out;
  for (int I = 0; I + 4 <= Text.size(); I += 4) {
    quint32 Group = 0;
    for (int J = 0; J < 4; ++J) Group = (Group << 6) | SixBits(Text[I + J]);
    // SixBits counts "=" as 0, so the padding has to be looked at here: "QQ==" must give one byte,
    // not three.
    const int Bytes = Text[I + 2] == '=' && Text[I + 3] == '=' ? 1 : Text[I + 3] == '=' ? 2 : 3;
    Out += char((Group >> 16) & 0xFF);
    if (Bytes > 1) Out += char((Group >> 8) & 0xFF);
    if (Bytes > 2) Out += char(Group & 0xFF);
  }
  return Out;
}

}  // namespace

QString Encrypt(const QString& Text) {
  try {
    if (Text.isEmpty()) return QString();
    const QByteArray Plain = Text.toLocal8Bit();
    QByteArray Cipher(Plain.size(), '\0');
    quint16 Key = StartKey;
    for (int I = 0; I < Plain.size(); ++I) {
      // Only the key's high byte masks the text: the first byte 0x41 with 0x3B gives 0x7A.
      const quint8 C = quint8(quint8(Plain[I]) ^ quint8(Key >> 8));
      Key = NextKey(C, Key);
      Cipher[I] = char(C);
    }
    return QString::fromLatin1(EncodeBase64(Cipher));
  } catch (...) {
    LogException(QStringLiteral("Encrypt"));
    return QString();
  }
}

QString Decrypt(const QString& Text) {
  try {
    if (Text.isEmpty()) return QString();
    const QByteArray Cipher = DecodeBase64(Text.toLatin1());
    if (Cipher.isEmpty()) return Text;
    QByteArray Plain(Cipher.size(), '\0');
    quint16 Key = StartKey;
    for (int I = 0; I < Cipher.size(); ++I) {
      const quint8 C = quint8(Cipher[I]);
      Plain[I] = char(C ^ quint8(Key >> 8));
      // The key moves on with the cipher byte, as in Encrypt; using the plain byte would garble
      // the text from the second byte on.
      Key = NextKey(C, Key);
    }
    return QString::fromLocal8Bit(Plain);
  } catch (...) {
    LogException(QStringLiteral("Decrypt"));
    return QString();
  }
}
