#pragma once
// The program's process-wide state: the folder everything it keeps lives in,
// the thumbnail folder, the desktop rectangle and the closing flag.
//
// RunProgram sets AppDir (ChooseAppDir) before the program object exists;
// InitAppFolders (app/) fills the rest when the program object is made.
// Tests set them to a temporary folder. AppClosing may be read from any
// thread; the other values are written on the main thread before any worker
// starts and only read afterwards.

#include <QRect>
#include <QString>
#include <atomic>

// The program folder, without a trailing separator.
extern QString AppDir;
// AppDir + "/Images": the thumbnail folder.
extern QString ImagesDir;
// The desktop rectangle, taken once at start-up.
extern QRect DesktopRect;
// Set when the control window starts to close; never cleared in a run
// (tests reset it between cases).
extern std::atomic<bool> AppClosing;

// The program folder for a program file in ProgramDir: ProgramDir itself
// when a file can be made there, else the user's data folder
// (QStandardPaths::AppDataLocation, made when missing) with the same files
// and layout. Should that folder not be made either, ProgramDir.
QString ChooseAppDir(const QString& ProgramDir);

// Whether ID may name a file: only the video-ID alphabet (A-Z, a-z, 0-9,
// "-", "_"). IDs from pages, files and the user never reach a path otherwise.
bool IsSafeVideoID(const QString& ID);
// ImagesDir + "/" + ID + ".jpg" for a safe ID, else empty: a video's
// thumbnail file.
QString ThumbnailFileName(const QString& ID);
