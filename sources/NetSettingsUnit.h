#pragma once
// The settings every network read needs, as one plain copy that any thread
// may hold: the request headers and time-outs of "BasicConnection" and the
// base addresses of "Endpoints".

#include <QString>

struct TNetSettings {
  QString Accept;
  QString AcceptEncoding;
  QString AcceptLanguage;
  QString UserAgent;
  int ConnectTimeout = 0;  // milliseconds
  int ReadTimeout = 0;     // milliseconds without data
  QString VideoSite;       // "https://www.youtube.com"
  QString ShortLinks;      // "https://youtu.be"
  QString CameraService;   // "https://rtsp.me"
  QString MakerServer;     // empty: the built-in server
  QString CameraList;      // empty: the maker's server
  QString Cdn;             // "https://cdn.jsdelivr.net"
  QString MapTiles;        // street tiles: <base>/{z}/{x}/{y}.png
  QString MapImagery;      // imagery tile services
  QString Geocoder;        // address search: <base>/search?format=json&q=...
};

// The current settings. On the main thread they are read from the settings
// object (and remembered); other threads get the copy the main thread saw
// last, or the defaults before it saw any.
TNetSettings CurrentNetSettings();

// The defaults of the settings tables.
TNetSettings DefaultNetSettings();
