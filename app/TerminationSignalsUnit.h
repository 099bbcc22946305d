#pragma once
// SIGTERM and SIGINT (a desktop logout, kill, Ctrl+C) close the given window
// the same way its close button does, so everything is saved.

class QWidget;

// Call once, on the main thread, after the window exists.
void InstallTerminationSignals(QWidget* Window);
