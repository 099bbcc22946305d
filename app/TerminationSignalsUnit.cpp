#include "app/TerminationSignalsUnit.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "stores/LogUnit.h"

namespace {

// The signal handler writes a byte here; the main loop reads it.
int SignalPipe[2] = {-1, -1};

// Only async-signal-safe steps: a lock-free atomic store and write(2). The
// store makes a network read in flight on any thread (the main thread's
// lookups included) give up within one poll, so the main loop gets to the
// byte and the close sequence at once.
void OnSignal(int) {
  const int SavedErrno = errno;
  AppClosing.store(true);
  const char Byte = 1;
  const ssize_t Written = ::write(SignalPipe[0], &Byte, 1);  // non-blocking: a full pipe drops the byte
  (void)Written;
  errno = SavedErrno;
}

}  // namespace

void InstallTerminationSignals(QWidget* Window) {
  if (SignalPipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    for (const int End : SignalPipe) ::fcntl(End, F_SETFL, ::fcntl(End, F_GETFL) | O_NONBLOCK);
  }

  auto* Notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, Window);
  QPointer<QWidget> Target(Window);
  QObject::connect(Notifier, &QSocketNotifier::activated, Window, [Target] {
    char Bytes[16];
    while (::read(SignalPipe[1], Bytes, sizeof Bytes) > 0) {
    }
    if (Target) Target->close();
  });

  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &Action, nullptr);
  sigaction(SIGINT, &Action, nullptr);
}
