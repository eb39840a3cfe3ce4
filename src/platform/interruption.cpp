#include "platform/interruption.h"

#include <array>
#include <atomic>
#include <csignal>

namespace vantrel::platform {

namespace {

// Read by the signal handler: lock-free atomics only.
std::atomic<bool> catching {false};
std::atomic<int> caught {0};
// A program waits for one archiver at a time; a few slots leave room.
std::array<std::atomic<pid_t>, 8> children {};

void onSignal(int signal)
{
    int none = 0;
    caught.compare_exchange_strong(none, signal);
    for (auto& child : children) {
        const pid_t pid = child.load();
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
}

} // namespace

void catchInterruptions()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    catching = true;
}

int interruption() { return caught.load(); }

void endOnInterruption(pid_t child)
{
    if (!catching)
        return;
    for (auto& slot : children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, child))
            break;
    }
    // A signal that came while the child was being started found no child
    // to end.
    if (caught.load() != 0)
        ::kill(child, SIGTERM);
}

void forgetOnInterruption(pid_t child)
{
    for (auto& slot : children) {
        pid_t expected = child;
        slot.compare_exchange_strong(expected, 0);
    }
}

} // namespace vantrel::platform
