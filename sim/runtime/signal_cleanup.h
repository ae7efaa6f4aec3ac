// Temporary files that must not outlive the process when it is interrupted. On SIGINT, SIGTERM
// or SIGHUP the handler removes every registered file and ends the process with the
// conventional status, 128 + the signal number. The handler only reads a fixed table and calls
// unlinkat and _exit, so it is safe at any point of the flight.
#pragma once

#include <csignal>
#include <string_view>

namespace sim {

// Installs the handler for the three signals, except for those the process was started with
// ignored (as under nohup). Idempotent.
void removeTemporariesOnSignals();

// While alive, the three signals are held back and delivered when it ends: what is done in
// its scope (creating and registering a file, renaming files over their targets) is done
// whole.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_{};
};

// Registers `name` in the folder open as `folder_fd` for removal on a signal. Returns the
// slot, or -1 when the table is full or the name too long (the file then is only removed by
// its owner). Call under a SignalHold.
int registerTemporary(int folder_fd, std::string_view name);
// Forgets a slot (the file was renamed or removed). Call under a SignalHold.
void unregisterTemporary(int slot);

}  // namespace sim
