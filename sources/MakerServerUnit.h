#pragma once
// The maker's web server: the player page, the map pages, the blank page and
// the camera list. Unless the Endpoints setting names an external server,
// the program serves them itself from its resources, on 127.0.0.1 at a free
// port, from a thread of its own (so that the main thread may fetch from it).
// Pages get the configured base addresses filled in where they name
// %VIDEO_SITE%, %CDN%, %MAP_TILES%, %MAP_IMAGERY% and %GEOCODER%.

#include <QString>

// The base address of the maker's pages, without a trailing "/". Starts the
// built-in server on first use. Main thread.
QString MakerServerUrl();

// The port of the built-in server, or 0 when it is not running.
int BuiltInServerPort();

// Stops the built-in server (also done when the application object goes).
void StopMakerServer();
