#pragma once
// Window chrome shared by the program's windows: the program's icon, whether
// the desktop has a notification area, and keeping a window off the taskbar.
// Main thread only.

#include <QIcon>
#include <optional>

class QWidget;

// Whether the desktop has a notification area, as the platform reports it,
// unless SetTrayAvailableOverride forced an answer.
bool TrayAvailable();
// Forces TrayAvailable's answer (for tests); std::nullopt hands the answer
// back to the platform.
void SetTrayAvailableOverride(std::optional<bool> Available);

// The program's icon (from resources/icons/quorvane.svg, as PNGs of 16 to 256
// pixels): window icon and tray icon.
QIcon ProgramIcon();

// Keeps Window off the taskbar and the window switcher: it becomes a tool
// window (skip-taskbar to the window manager), still frameless. Call it
// before the window is shown; a shown window is shown again. A failure is
// logged under "HideAppOnTaskbar" and leaves the window as it was.
void HideAppOnTaskbar(QWidget* Window);

