#pragma once
// The live-camera player page: the template resource "RtspMe_Edge" filled
// with one camera's poster and stream address, start volume and mute state.

#include <QString>

#include "sources/CameraPageUnit.h"  // TRtspMePage, ParseRtspMePage

// Text made safe for a quoted script string inside an HTML script element:
// backslashes, both quotes and the line terminators are escaped, and every
// "<" is written \x3C, so neither "</script" nor "<!--" can reach the HTML
// parser. The script reads back exactly Text.
QString EscapeForScriptString(const QString& Text);

// The template with, in one pass, "%CDN%" (an attribute value: CdnBase
// HTML-escaped), "*Thumbnail*" and "*ServerUrl*" (script strings: the
// addresses escaped as above), "var isMuted = false;" (true when Muted) and
// "var volume = 0.5;" (Volume / 100 with two decimals) replaced wherever the
// template has them. Text that comes from a value is never searched again, so
// an address holding a placeholder's name stays as it is.
QString FillRtspMeTemplate(const QString& Template, const TRtspMePage& Page, bool Muted, int Volume,
                           const QString& CdnBase);
