#pragma once
// The cipher that keeps the FTP password out of plain sight in the settings
// file: a 16-bit running key over the text's bytes, then Base64. It hides the
// text from a casual look; it is no protection against anyone with the
// program, which is why the settings file is also readable by its owner only.

#include <QString>

// Text in (its bytes in the locale's character set, UTF-8 here), Base64 out.
// Empty text gives empty text.
QString Encrypt(const QString& Text);

// The reverse. Empty text gives empty text; a text that decodes to no bytes
// (fewer than four characters) is returned unchanged.
QString Decrypt(const QString& Text);
