#include "signal_cleanup.hpp"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace ari::support {

namespace {

// What the handler may touch: plain data, set only while signals are blocked.
int pending_dir = -1;
char pending_name[NAME_MAX + 1];
volatile std::sig_atomic_t pending_set = 0;

std::vector<int> ending_signals() {
    std::vector<int> sigs{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
                          SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
                          SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigs.push_back(SIGPWR);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigs.push_back(sig);
    return sigs;
}

extern "C" void remove_pending_and_reraise(int sig) {
    const int saved = errno;
    if (pending_set) ::unlinkat(pending_dir, pending_name, 0);
    pending_set = 0;
    // Only signals at their default action get this handler, so the default
    // is what the signal would have done; the signal stays blocked in this
    // thread until the handler returns, and the process ends then.
    struct sigaction act {};
    act.sa_handler = SIG_DFL;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
    ::raise(sig);
    errno = saved;
}

}  // namespace

signal_cleanup::signal_cleanup() {
    sigemptyset(&all_);
    const std::vector<int> sigs = ending_signals();
    for (const int sig : sigs) sigaddset(&all_, sig);
    ::pthread_sigmask(SIG_BLOCK, &all_, &mask_);
    for (const int sig : sigs) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction act {};
        act.sa_handler = remove_pending_and_reraise;
        sigemptyset(&act.sa_mask);
        if (::sigaction(sig, &act, nullptr) == 0) replaced_.push_back(sig);
    }
}

signal_cleanup::~signal_cleanup() {
    block();
    pending_set = 0;
    struct sigaction act {};
    act.sa_handler = SIG_DFL;
    sigemptyset(&act.sa_mask);
    for (const int sig : replaced_) ::sigaction(sig, &act, nullptr);
    unblock();  // a signal that came meanwhile now acts as it would have
}

void signal_cleanup::set_pending(int dir, const char* name) {
    block();
    pending_dir = dir;
    std::strncpy(pending_name, name, NAME_MAX);
    pending_name[NAME_MAX] = '\0';
    pending_set = 1;
    unblock();
}

void signal_cleanup::clear_pending() {
    block();
    pending_set = 0;
    unblock();
}

void signal_cleanup::block() { ::pthread_sigmask(SIG_BLOCK, &all_, nullptr); }
void signal_cleanup::unblock() { ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr); }

}  // namespace ari::support
