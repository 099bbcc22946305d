#include "players/RtspMePageUnit.h"

#include "sources/CommonUnit.h"

TRtspMePage ParseRtspMePage(const QString& Page) {
  QString Rest = Page;
  TRtspMePage Out;
  CutToken(Rest, QStringLiteral("poster=\""));
  Out.PosterUrl = CutToken(Rest, QStringLiteral("\">"));
  CutToken(Rest, QStringLiteral("var n_url = \""));
  Out.StreamUrl = CutToken(Rest, QStringLiteral("?"));
  return Out;
}

QString EscapeForScriptString(const QString& Text) {
  QString Out;
  Out.reserve(Text.size() + 8);
  for (qsizetype I = 0; I < Text.size(); ++I) {
    const QChar C = Text[I];
    switch (C.unicode()) {
      case '\\': Out += QLatin1String("\\\\"); break;
      case '\'': Out += QLatin1String("\\'"); break;
      case '"': Out += QLatin1String("\\\""); break;
      case '\n': Out += QLatin1String("\\n"); break;
      case '\r': Out += QLatin1String("\\r"); break;
      case 0x2028: Out += QLatin1String("\\u2028"); break;
      case 0x2029: Out += QLatin1String("\\u2029"); break;
      case '<':
        // "</script" must never appear inside the script element.
        Out += (I + 1 < Text.size() && Text[I + 1] == QLatin1Char('/')) ? QLatin1String("<\\") : QLatin1String("<");
        break;
      default: Out += C; break;
    }
  }
  return Out;
}

QString FillRtspMeTemplate(const QString& Template, const TRtspMePage& Page, bool Muted, int Volume,
                           const QString& CdnBase) {
  QString Html = Template;
  Html.replace(QStringLiteral("%CDN%"), CdnBase);
  Html.replace(QStringLiteral("*Thumbnail*"), EscapeForScriptString(Page.PosterUrl));
  Html.replace(QStringLiteral("*ServerUrl*"), EscapeForScriptString(Page.StreamUrl));
  if (Muted) Html.replace(QStringLiteral("var isMuted = false;"), QStringLiteral("var isMuted = true;"));
  Html.replace(QStringLiteral("var volume = 0.5;"),
               QStringLiteral("var volume = ") + QString::number(Volume / 100.0, 'f', 2) + QLatin1Char(';'));
  return Html;
}
