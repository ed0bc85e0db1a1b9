// SPDX-License-Identifier: MIT
#include "ExitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write to a descriptor; the event loop reads the other end. Set once,
// before the handlers are installed, and never changed while they are.
int signalPipe[2] = {-1, -1};

constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void writeSignal(int signalNumber)
{
    // write can change errno, which the interrupted code may be about to read, so it is put back.
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ExitSignals::ExitSignals(std::function<void()> exit, QObject *parent) : QObject(parent), m_exit(std::move(exit))
{
    // A second instance while the pipe is open, or a failed socketpair, leaves m_notifier null and
    // the signals untouched. Non-blocking ends keep the handler from stalling and let the read
    // loop end.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignals::received);
    struct sigaction action {
    };
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : HandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

ExitSignals::~ExitSignals()
{
    // Without a notifier this object installed nothing, and the pipe may be another instance's.
    if (!m_notifier)
        return;
    struct sigaction action {
    };
    // Default handling returns before the descriptors close, so writeSignal cannot write to a
    // closed or reused one.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : HandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    // Lets a later instance open a new pipe.
    signalPipe[0] = signalPipe[1] = -1;
}

void ExitSignals::received()
{
    char bytes[16];
    // Empties the pipe, or the notifier would fire again; signals that arrived together lead to
    // one m_exit call.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (m_exit)
        m_exit();
}
