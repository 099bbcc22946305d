/*
 * Builds a camera's player page by copying the template stretch by stretch and putting a value in
 * place of each placeholder. Values are escaped for the spot they land in before the copying
 * starts, so the loop only joins finished text.
 */
#include "players/RtspMePageUnit.h"

#include <utility>

QString EscapeForScriptString(const QString& Text) {
  QString Out;
  Out.reserve(Text.size() + 8);
  // Goes by UTF-16 unit; a character outside the basic plane passes through default as its two
  // halves, in order.
  for (const QChar C : Text) {
    switch (C.unicode()) {
      case '\\': Out += QLatin1String("\\\\"); break;
      case '\'': Out += QLatin1String("\\'"); break;
      case '"': Out += QLatin1String("\\\""); break;
      case '\n': Out += QLatin1String("\\n"); break;
      case '\r': Out += QLatin1String("\\r"); break;
      case 0x2028: Out += QLatin1String("\\u2028"); break;
      case 0x2029: Out += QLatin1String("\\u2029"); break;
      // "</script" would end the element and "<!--<script" would keep it
      // from ending where it should.
      case '<': Out += QLatin1String("\\x3C"); break;
      default: Out += C; break;
    }
  }
  return Out;
}

QString FillRtspMeTemplate(const QString& Template, const TRtspMePage& Page, bool Muted, int Volume,
                           const QString& CdnBase) {
  // The keys must match the template to the letter, spaces included; one that is not found is
  // skipped silently. Volume 7 becomes "0.07", with a point in every locale.
  const std::pair<QString, QString> Fills[] = {
      {QStringLiteral("%CDN%"), CdnBase.toHtmlEscaped()},
      {QStringLiteral("*Thumbnail*"), EscapeForScriptString(Page.PosterUrl)},
      {QStringLiteral("*ServerUrl*"), EscapeForScriptString(Page.StreamUrl)},
      {QStringLiteral("var isMuted = false;"), Muted ? QStringLiteral("var isMuted = true;")
                                                     : QStringLiteral("var isMuted = false;")},
      {QStringLiteral("var volume = 0.5;"),
       QStringLiteral("var volume = ") + QString::number(Volume / 100.0, 'f', 2) + QLatin1Char(';')},
  };
  QString Html;
  Html.reserve(Template.size() + Page.PosterUrl.size() + Page.StreamUrl.size() + CdnBase.size());
  qsizetype From = 0;
  for (;;) {
    // The first placeholder at or after From in the template itself.
    qsizetype At = -1;
    const std::pair<QString, QString>* Fill = nullptr;
    for (const auto& F : Fills) {
      const qsizetype I = Template.indexOf(F.first, From);
      if (I >= 0 && (At < 0 || I < At)) {
        At = I;
        Fill = &F;
      }
    }
    if (Fill == nullptr) break;
    Html += QStringView(Template).mid(From, At - From);
    Html += Fill->second;
    // Moves on by the placeholder's length, not the value's: "%CDN%" found at 10 resumes the
    // search at 15.
    From = At + Fill->first.size();
  }
  Html += QStringView(Template).mid(From);
  return Html;
}
