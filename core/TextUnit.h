#pragma once
// Text routines shared by the settings, the bridge and the network reads.

#include <QByteArray>
#include <QString>
#include <optional>

// Parses a 32-bit integer: decimal, or hexadecimal after "$" or "0x" (an
// optional sign first). Eight hexadecimal digits fill all 32 bits, so
// "$FF9CBBF3" is the colour 0xFF9CBBF3. Surrounding blanks are ignored.
std::optional<qint32> StrToInt32(const QString& Text);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1.
int HexDigitValue(char16_t C);

// An address without the "/" characters at its end.
QString WithoutTrailingSlashes(QString Base);

// Text without the blanks and control characters (codes up to 32) at its ends.
QString TrimBlanks(const QString& Text);

// UTF-8 bytes as text with the byte-order mark skipped and the lines
// re-joined with CR LF after every line (CR, LF and CR LF each end a line).
// Malformed sequences decode as QString::fromUtf8 has them. Besides Bytes it
// takes one block, the result's: at most two UTF-16 units per input byte
// (all line breaks), so 15 MiB of input needs no more than 60 MiB more.
QString DecodeTextLines(const QByteArray& Bytes);
