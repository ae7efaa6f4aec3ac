/*
 * Keeps a fixed table of temporary files and deletes them when one of three signals ends the
 * process. Registering fills a slot and marks it used, the handler unlinks what is marked, and
 * unregistering clears the mark. Callers change the table under a SignalHold, which keeps the
 * handler from interrupting that thread midway.
 */
#include "sim/runtime/signal_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace sim {
namespace {

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP};
// SIGINT is 2, so a process stopped by it exits with 130.
constexpr int exitBySignal = 128;

// Long enough for the temporary names the output files use.
constexpr std::size_t maxTemporaryName = 40;
constexpr std::size_t maxTemporaries = 64;

struct TemporarySlot {
  volatile sig_atomic_t used = 0;
  // Borrowed, not duplicated: the folder must stay open as long as the slot is used.
  int folder_fd = -1;
  char name[maxTemporaryName + 1] = {};
};

std::array<TemporarySlot, maxTemporaries> temporaries;
bool installed = false;

extern "C" void removeTemporariesAndExit(int signal) {
  for (TemporarySlot& slot : temporaries)
    if (slot.used != 0) ::unlinkat(slot.folder_fd, slot.name, 0);
  ::_exit(exitBySignal + signal);
}

sigset_t interruptionSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : interruptions) sigaddset(&set, signal);
  return set;
}

}  // namespace

void removeTemporariesOnSignals() {
  if (installed) return;
  installed = true;
  for (const int signal : interruptions) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    action.sa_mask = interruptionSet();  // one cleanup at a time
    ::sigaction(signal, &action, nullptr);
  }
}

// The earlier mask is kept, so when holds nest, the inner one ends with the signals still blocked.
SignalHold::SignalHold() {
  const sigset_t held = interruptionSet();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int registerTemporary(int folder_fd, std::string_view name) {
  if (name.size() > maxTemporaryName) return -1;
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    TemporarySlot& slot = temporaries[i];
    if (slot.used != 0) continue;
    slot.folder_fd = folder_fd;
    std::memcpy(slot.name, name.data(), name.size());
    slot.name[name.size()] = '\0';
    // Set last, so that a slot marked used has its folder and name complete.
    slot.used = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void unregisterTemporary(int slot) {
  // Lets callers pass on the -1 of a failed registration.
  if (slot < 0 || static_cast<std::size_t>(slot) >= temporaries.size()) return;
  temporaries[static_cast<std::size_t>(slot)].used = 0;
}

}  // namespace sim
