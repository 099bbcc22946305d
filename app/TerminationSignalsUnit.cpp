#include "app/TerminationSignalsUnit.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler only writes a byte here; the main loop reads it.
int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char Byte = 1;
  const ssize_t Written = ::write(SignalPipe[0], &Byte, 1);
  (void)Written;
}

}  // namespace

void InstallTerminationSignals(QWidget* Window) {
  if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;

  auto* Notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read, Window);
  QPointer<QWidget> Target(Window);
  QObject::connect(Notifier, &QSocketNotifier::activated, Window, [Target] {
    char Byte = 0;
    const ssize_t Read = ::read(SignalPipe[1], &Byte, 1);
    (void)Read;
    if (Target) Target->close();
  });

  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &Action, nullptr);
  sigaction(SIGINT, &Action, nullptr);
}
