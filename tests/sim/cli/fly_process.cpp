/*
 * Starts nerova-sim as a child process with its stdout and stderr redirected into files, waits for
 * it and returns the exit code with the text of those files. The one-shot calls and the background
 * command share the same two steps, a spawn and then a wait, and both must be given the same pair
 * of paths. The scratch folder holding the files has to outlive the wait. Two small readers then
 * pick single values out of JSON lines.
 */
#include "tests/sim/cli/fly_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace test {
namespace {

void check(int result, const char* what) {
  if (result != 0) throw std::runtime_error(std::string("cannot run nerova-sim: ") + what);
}

// Redirections are queued as file actions that the child carries out before the program starts, so
// the test's own descriptors stay untouched. Throws if any step fails; otherwise the caller owns
// the pid and must reap it.
pid_t spawn(const std::vector<std::string>& commandWords, const std::string& outFile,
            const std::string& errFile, const Descriptors& descriptors) {
  std::vector<std::string> words = {NEROVA_SIM_EXE};
  words.insert(words.end(), commandWords.begin(), commandWords.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, so the list must be complete before this loop
  // and stay unchanged until the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  const std::string& stdoutPath = descriptors.stdoutPath.empty() ? outFile : descriptors.stdoutPath;
  if (descriptors.stdoutClosed)
    check(posix_spawn_file_actions_addclose(&actions, 1), "stdout");
  else
    check(posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), flags, 0644), "stdout");
  check(posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), flags, 0644), "stderr");
  // Without O_CREAT the file must already exist, or the spawn fails.
  if (!descriptors.appendedAs3.empty())
    check(posix_spawn_file_actions_addopen(&actions, 3, descriptors.appendedAs3.c_str(),
                                           O_WRONLY | O_APPEND, 0),
          "descriptor 3");
  pid_t pid = 0;
  // posix_spawn returns its error number, which is kept so the actions can be destroyed before
  // check throws.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  check(spawned, argv[0]);
  return pid;
}

ProcessResult waitFor(pid_t pid, const std::string& outFile, const std::string& errFile) {
  int status = 0;
  // A signal may interrupt the wait; only EINTR is retried.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for nerova-sim");
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::error_code missing;
  // The capture file is absent when stdout was closed or sent to a path the test named, and `out`
  // then stays empty.
  if (std::filesystem::exists(outFile, missing)) result.out = readFile(outFile);
  result.err = readFile(errFile);
  return result;
}

}  // namespace

ProcessResult runCommand(const std::vector<std::string>& words, const Descriptors& descriptors) {
  ScratchDir capture;
  const pid_t pid = spawn(words, capture / "stdout", capture / "stderr", descriptors);
  return waitFor(pid, capture / "stdout", capture / "stderr");
}

ProcessResult runFlyCommand(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"fly"};
  words.insert(words.end(), args.begin(), args.end());
  return runCommand(words);
}

RunningCommand::RunningCommand(const std::vector<std::string>& words)
    : pid_(spawn(words, capture_ / "stdout", capture_ / "stderr", {})) {}

RunningCommand::~RunningCommand() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Reaps the killed child so it does not linger as a zombie.
  waitpid(pid_, &status, 0);
}

ProcessResult RunningCommand::wait() {
  const ProcessResult result = waitFor(pid_, capture_ / "stdout", capture_ / "stderr");
  // Tells the destructor that the process is already reaped, so it won't signal a pid that may
  // have been reused.
  pid_ = -1;
  return result;
}

std::string jsonValue(std::string_view line, std::string_view key) {
  // Quotes and colon are part of the search, so key "t" finds 1.5 in {"alt":2,"t":1.5} and skips
  // "alt". No space may precede the colon.
  const std::string quoted = "\"" + std::string(key) + "\":";
  const auto at = line.find(quoted);
  if (at == std::string_view::npos) return {};
  std::size_t i = at + quoted.size();
  std::string value;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
  return value;
}

double jsonNumberValue(std::string_view line, std::string_view key) {
  const std::string value = jsonValue(line, key);
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // strtod must consume the whole text: "12" gives 12, while "12x" and "true" give NaN. Empty text
  // needs its own test, since its end is already the terminator.
  return value.empty() || *end != '\0' ? std::nan("") : number;
}

}  // namespace test
