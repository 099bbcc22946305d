#pragma once
// The per-user browser emulation value of the program: 11001 under the
// program's file name, written once at start-up.

#include <QString>

constexpr int BrowserEmulationValue = 11001;

// The key that holds the value, one per program file name.
QString BrowserEmulationKey();

// Writes BrowserEmulationValue under the running program's file name unless
// that value is already there. Reports nothing.
void SetBrowserEmulation();
