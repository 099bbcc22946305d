#pragma once
// SIGTERM and SIGINT (a desktop logout, kill, Ctrl+C) close the given window
// the same way its close button does, so everything is saved. The handler
// sets AppClosing at once, which ends any network read in flight (see
// sources/HttpClientUnit.h), so the close sequence runs within a poll of the
// signal even while the main thread is inside a lookup.

class QWidget;

// Call once, on the main thread, after the window exists.
void InstallTerminationSignals(QWidget* Window);
