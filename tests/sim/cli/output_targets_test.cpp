// What nerova-sim does with the files it is asked to write, run as a separate process: two
// outputs naming one file, devices and FIFOs, links, all or none, interruptions, stdout that
// cannot be written, and names that hold any bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/cli/fly_process.h"
#include "tests/sim/outputs/xml_check.h"
#include "tests/support/addon_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string untilOneSecond[] = {"--until", "1"};

// Every entry of `folder`, recursively, with what it holds: a file its text, a link where it
// points, anything else its kind. Two equal maps: nothing was touched, nothing left behind.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink())
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      contents[name] = test::readFile(entry.path());
    else
      contents[name] = entry.is_directory() ? "folder" : "other";
  }
  return contents;
}

std::vector<std::string> withArgs(std::vector<std::string> words,
                                  const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

bool isCharacterDevice(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

// ---- Two outputs naming one file ----

TEST(SharedTargets, AreRefusedWhateverTheSpellingAndNothingIsTouched) {
  test::ScratchDir dir;
  test::writeFile(dir / "mine.txt", "the user's own\n");
  fs::create_symlink("mine.txt", dir / "link.txt");
  fs::create_hard_link(dir / "mine.txt", dir / "hard.txt");
  fs::create_directory_symlink(".", dir / "alias");
  fs::create_symlink("fresh.csv", dir / "dangling");
  const std::string relativeMine = fs::relative(dir / "mine.txt", fs::current_path()).string();
  struct Case {
    const char* name;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"one path", {"fly", "--save", dir / "mine.txt", "--trace", dir / "mine.txt"}},
      {"relative and absolute", {"fly", "--events", relativeMine, "--plot", dir / "mine.txt"}},
      {"a link to it", {"fly", "--calls", dir / "link.txt", "--save", dir / "mine.txt"}},
      {"a hard link", {"fly", "--trace", dir / "hard.txt", "--events", dir / "mine.txt"}},
      {"a new file through a linked folder",
       {"fly", "--save", dir / "alias/new.scn", "--plot", dir / "new.scn"}},
      {"a link to a new file", {"fly", "--trace", dir / "dangling", "--events", dir / "fresh.csv"}},
      {"inspect",
       {"inspect", "NerovaCapsule", "--polar", dir / "mine.txt", "--plot", dir / "link.txt"}},
  };
  const auto before = contentsOf(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = test::runCommand(c.words);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("name the same file"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contentsOf(dir.path()), before);
  }
}

// ---- Targets that are not regular files ----

TEST(SpecialTargets, AreWrittenThroughAndNeverReplaced) {
  test::ScratchDir dir;
  fs::create_symlink("/dev/null", dir / "discard");
  const auto run = test::runFlyCommand(
      withArgs({"--events", "/dev/null", "--calls", "/dev/null", "--save", dir / "discard"},
               {std::begin(untilOneSecond), std::end(untilOneSecond)}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(isCharacterDevice("/dev/null"));
  EXPECT_EQ(contentsOf(dir.path()),
            (std::map<std::string, std::string>{{"discard", "-> /dev/null"}}));
}

// What a descriptor's file holds stays; the output follows it.
TEST(SpecialTargets, ALinkToADescriptorIsWrittenThroughIt) {
  test::ScratchDir dir;
  test::writeFile(dir / "log.txt", "the user's log\n");
  const auto run = test::runCommand({"fly", "--until", "0", "--save", "/dev/fd/3"},
                                    {"", false, dir / "log.txt"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string log = test::readFile(dir / "log.txt");
  EXPECT_EQ(log.rfind("the user's log\n; Nerova descent capsule", 0), 0u) << log;
  EXPECT_NE(log.find("END_SHIPS\n"), std::string::npos);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"log.txt"});
}

TEST(SpecialTargets, AFifoReceivesTheWholeFile) {
  test::ScratchDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
  });
  const auto run = test::runFlyCommand({"--save", fifo, "--until", "1"});
  reader.join();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(received.find("BEGIN_SHIPS\n"), std::string::npos) << received;
  EXPECT_NE(received.find("END_SHIPS\n"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A link is followed to its file, which gets the new content; the link stays. A name as long
// as the folder allows is written, temporary file and all.
TEST(RegularTargets, LinksAreFollowedAndLongNamesWritten) {
  test::ScratchDir dir;
  test::writeFile(dir / "real.scn", "old\n");
  fs::create_symlink("real.scn", dir / "link.scn");
  const std::string longName(NAME_MAX, 'n');
  const auto run =
      test::runFlyCommand({"--save", dir / "link.scn", "--events", dir / longName, "--until", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(fs::read_symlink(dir / "link.scn"), "real.scn");
  EXPECT_NE(test::readFile(dir / "real.scn").find("BEGIN_SHIPS"), std::string::npos);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"link.scn", longName, "real.scn"}));
}

// ---- All or none, with the system's reason ----

TEST(AllOrNone, OneTargetThatCannotBeWrittenLeavesEveryOtherAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> failing;  // the option that fails, "{dir}" the case's folder
    std::string reason;
  };
  const Case cases[] = {
      {"a full device",
       {"--plot", "/dev/full"},
       "/dev/full: cannot write file: No space left on device"},
      {"a missing folder",
       {"--trace", "{dir}/none/t.csv"},
       "/none/t.csv: cannot write file: No such file or directory"},
      {"a folder", {"--calls", "{dir}"}, "cannot write file: it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    test::writeFile(dir / "events.jsonl", "the user's events\n");
    test::writeFile(dir / "end.scn", "the user's scenario\n");
    const auto before = contentsOf(dir.path());
    std::vector<std::string> args = {
        "--events", dir / "events.jsonl", "--save", dir / "end.scn", "--until", "1"};
    for (std::string word : c.failing) {
      if (word.rfind("{dir}", 0) == 0) word = dir.path().string() + word.substr(5);
      args.push_back(word);
    }
    const auto run = test::runFlyCommand(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contentsOf(dir.path()), before);
  }
}

// ---- Interrupted ----

bool hasTemporaryFile(const test::ScratchDir& dir) {
  for (const std::string& name : dir.fileNames())
    if (name.rfind(".", 0) == 0) return true;
  return false;
}

TEST(Interrupted, EndsWithTheSignalsStatusAndLeavesEveryTargetAsItWas) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    test::ScratchDir dir;
    test::writeFile(dir / "events.jsonl", "the user's events\n");
    const auto before = contentsOf(dir.path());
    test::RunningCommand fly({"fly", "--events", dir / "events.jsonl", "--calls",
                              dir / "calls.jsonl", "--save", dir / "end.scn", "--trace",
                              dir / "trace.csv", "--plot", dir / "chart.svg"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!hasTemporaryFile(dir) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hasTemporaryFile(dir)) << "the flight never opened its files";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the flight
    ASSERT_EQ(::kill(fly.pid(), signal), 0);
    const auto run = fly.wait();
    EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
    EXPECT_EQ(contentsOf(dir.path()), before);
  }
}

// Resident memory of a running process, from /proc; 0 when it cannot be read.
double residentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// The largest sweep allowed starts flying at once, in little memory: its runs are counted,
// never listed, and its rows go to their file as they finish. Interrupted, it leaves no file.
TEST(Interrupted, TheLargestSweepFliesInLittleMemoryAndLeavesNoFile) {
  constexpr double smallProcess_MiB = 300;
  test::ScratchDir dir;
  test::RunningCommand sweep(
      {"sweep", "--runs", "9223372036854775807", "--jobs", "2", "--out", dir / "out"});
  double peak_MiB = 0;
  for (int i = 0; i < 20; ++i) {  // two seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peak_MiB = std::max(peak_MiB, residentMiB(sweep.pid()));
  }
  ASSERT_EQ(::kill(sweep.pid(), SIGINT), 0) << "the sweep ended by itself";
  const auto run = sweep.wait();
  EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.err;
  EXPECT_GT(peak_MiB, 0);
  EXPECT_LT(peak_MiB, smallProcess_MiB);
  EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
}

// ---- stdout ----

TEST(Stdout, AFailedWriteFailsTheRunWithTheReason) {
  struct Case {
    const char* name;
    test::Descriptors descriptors;
    std::string reason;
  };
  const Case cases[] = {
      {"a full device",
       {"/dev/full", false, {}},
       "cannot write to stdout: No space left on device"},
      {"closed", {"", true, {}}, "cannot write to stdout: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const auto run = test::runCommand(
        {"fly", "--until", "1", "--events", dir / "events.jsonl", "--key", "0.5:J"}, c.descriptors);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // The files hold their own content only, not what stdout could not take.
    for (const std::string& line : test::linesOf(test::readFile(dir / "events.jsonl")))
      EXPECT_EQ(line.front(), '{') << line;
  }
}

TEST(Stdout, IsNoOutputsFile) {
  test::ScratchDir dir;
  const auto run = test::runCommand({"fly", "--until", "0", "--save", dir / "both.txt"},
                                    {dir / "both.txt", false, {}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("stdout and --save name the same file"), std::string::npos) << run.err;
}

// `sweep --out d > d/summary.txt`: the shell made the file that the summary would replace, and
// the sweep's last line would be lost with it.
TEST(Stdout, IsNoSweepResult) {
  test::ScratchDir dir;
  const auto run = test::runCommand({"sweep", "--runs", "2", "--out", dir.path()},
                                    {dir / "summary.txt", false, {}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("stdout and summary.txt name the same file"), std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir / "runs.csv"));
}

// A batch job's log (stdout not a terminal) gets a line per finished run as it goes; an empty
// --jobs (a job script's unset "$SLURM_CPUS_PER_TASK") is refused, 0 is one thread per core.
TEST(Stdout, ASweepLogsEachRunAndRefusesAnEmptyJobs) {
  test::ScratchDir dir;
  const auto empty = test::runCommand({"sweep", "--runs", "2", "--jobs", "", "--out", dir / "a"});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_NE(empty.err.find("--jobs is empty"), std::string::npos) << empty.err;
  EXPECT_FALSE(fs::exists(dir / "a"));
  const auto run = test::runCommand({"sweep", "--runs", "2", "--jobs", "0", "--out", dir / "b"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* line : {"run 0: ok (", "run 1: ok (", "(2 of 2 flown)\n", "2 runs flown"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
}

// The usual `> log 2>&1`: stdout and stderr share their file, which no output may take.
TEST(Stdout, SharesItsFileWithStderr) {
  test::ScratchDir dir;
  const std::string log = dir / "log";
  const std::string fly = std::string(NEROVA_SIM_EXE) + " fly --until 0";
  EXPECT_EQ(std::system((fly + " > '" + log + "' 2>&1").c_str()), 0) << test::readFile(log);
  const std::string both = fly + " --save '" + log + "' > '" + log + "' 2>&1";
  EXPECT_NE(std::system(both.c_str()), 0);
  EXPECT_NE(test::readFile(log).find("name the same file"), std::string::npos)
      << test::readFile(log);
}

// ---- Names hold any bytes ----

// A strict UTF-8 check, by the standard's table of well-formed byte sequences.
bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    std::size_t length = 0;
    if (b(0) < 0x80)
      length = 1;
    else if (b(0) >= 0xC2 && b(0) <= 0xDF)
      length = 2;
    else if (b(0) >= 0xE0 && b(0) <= 0xEF)
      length = 3;
    else if (b(0) >= 0xF0 && b(0) <= 0xF4)
      length = 4;
    else
      return false;
    if (left < length) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((b(k) & 0xC0) != 0x80) return false;
    if ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) > 0x9F) ||
        (b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) > 0x8F))
      return false;
    i += length;
  }
  return true;
}

bool holdsControlCharacters(std::string_view text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

TEST(HostileNames, EveryOutputStaysWellFormed) {
  test::ScratchDir dir;
  std::string scenario = test::readFile(test::addonDir() / "Scenarios/Nerova/Descent.scn");
  const std::string door = "Door\x1b[2J\x07\xff\xc3<&\"'>";
  const std::string brakeMesh = "Nerova\\Brake\x1b[31m\xfe&";
  scenario.replace(scenario.find("NerovaDoor:"), 10, door);
  scenario.replace(scenario.find("Nerova\\BrakeShute"), 17, brakeMesh);
  test::writeFile(dir / "hostile.scn", scenario);
  // Long enough for the door's release and the brake chute's mesh.
  const auto run =
      test::runFlyCommand({dir / "hostile.scn", "--until", "10", "--events", dir / "events.jsonl",
                           "--calls", dir / "calls.jsonl", "--plot", dir / "chart.svg"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string events = test::readFile(dir / "events.jsonl");
  EXPECT_NE(events.find(R"("child":"Door\u001b[2J\u0007)"), std::string::npos) << events;
  for (const char* file : {"events.jsonl", "calls.jsonl"}) {
    const std::string text = test::readFile(dir / file);
    EXPECT_TRUE(isUtf8(text)) << file;
    EXPECT_FALSE(holdsControlCharacters(text)) << file;
  }
  const std::string chart = test::readFile(dir / "chart.svg");
  EXPECT_TRUE(isUtf8(chart));
  EXPECT_NO_THROW(test::XmlReader::read(chart));
  EXPECT_NE(chart.find("Door?[2J?\xEF\xBF\xBD\xEF\xBF\xBD&lt;&amp;&quot;&apos;&gt;"),
            std::string::npos);
  EXPECT_TRUE(isUtf8(run.out));
  EXPECT_FALSE(holdsControlCharacters(run.out));
  EXPECT_NE(run.out.find("Door\\x1b[2J\\x07\\xff\\xc3<&\"'>"), std::string::npos) << run.out;
}

}  // namespace
