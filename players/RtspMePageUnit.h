#pragma once
// The live-camera player page: the template resource "RtspMe_Edge" filled
// with one camera's poster and stream address, start volume and mute state.

#include <QString>

struct TRtspMePage {
  QString PosterUrl;
  QString StreamUrl;  // without its query
};

// Takes the poster and stream addresses out of a camera page (the markers
// poster=" ... "> and var n_url = " ... ?); empty values where a marker is
// missing.
TRtspMePage ParseRtspMePage(const QString& Page);

// A text made safe for a single-quoted script string inside an HTML script
// element: quotes, backslashes, line breaks and "</" are escaped.
QString EscapeForScriptString(const QString& Text);

// The template with its placeholders and the two variable lines replaced;
// the hls.js address uses the CDN base.
QString FillRtspMeTemplate(const QString& Template, const TRtspMePage& Page, bool Muted, int Volume,
                           const QString& CdnBase);
