#pragma once
// The synchronous hand-over from a worker thread to the main thread: the
// worker asks the main thread to run a procedure and waits until it has run.

#include <QObject>
#include <atomic>
#include <functional>

// Runs Proc on Context's thread (through its event loop) and waits until it
// has returned; true then. Gives up without running Proc - and returns false -
// once Cancelled becomes true before Proc has started, or when Context is
// destroyed first. Never call it on Context's own thread.
bool Synchronize(QObject* Context, std::function<void()> Proc, const std::atomic<bool>& Cancelled);
