#include "tests/sim/cli/fly_process.h"

#include <fcntl.h>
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

}  // namespace

ProcessResult runFlyCommand(const std::vector<std::string>& args) {
  ScratchDir capture;
  const std::string outFile = capture / "stdout";
  const std::string errFile = capture / "stderr";
  std::vector<std::string> words = {NEROVA_SIM_EXE, "fly"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  check(posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), flags, 0644), "stdout");
  check(posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), flags, 0644), "stderr");
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  check(spawned, argv[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("cannot wait for nerova-sim");

  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(outFile);
  result.err = readFile(errFile);
  return result;
}

std::string jsonValue(std::string_view line, std::string_view key) {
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
  return value.empty() || *end != '\0' ? std::nan("") : number;
}

}  // namespace test
