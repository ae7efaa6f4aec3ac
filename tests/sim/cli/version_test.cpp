// `nerova-sim --version`, and the build step that names the commit a build was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sim/cli/fly_process.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

// A commit as the build names it: seven or more hexadecimal digits, or "unknown".
bool isCommitName(const std::string& text) {
  if (text == "unknown") return true;
  return text.size() >= 7 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The text between `before` and `after` in `text`, which must start with `before` and end with
// `after`; "" when it does not.
std::string between(const std::string& text, const std::string& before, const std::string& after) {
  if (text.size() < before.size() + after.size() || text.rfind(before, 0) != 0 ||
      text.compare(text.size() - after.size(), after.size(), after) != 0)
    return "";
  return text.substr(before.size(), text.size() - before.size() - after.size());
}

TEST(Version, NamesTheProjectVersionAndTheCommitAndExitsZero) {
  const test::ProcessResult result = test::runCommand({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::string commit =
      between(result.out, std::string("nerova-sim ") + NEROVA_PROJECT_VERSION + " (", ")\n");
  EXPECT_TRUE(isCommitName(commit)) << result.out;
}

// Runs the build's version step for the source folder `source`; returns the header it wrote.
std::string versionHeaderFor(const fs::path& source, const fs::path& header) {
  const std::string command = std::string("\"") + NEROVA_CMAKE + "\" -DOUTPUT=\"" +
                              header.string() + "\" -DVERSION=1.2.3 -DSOURCE_DIR=\"" +
                              source.string() + "\" -P \"" + NEROVA_VERSION_SCRIPT + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return test::readFile(header);
}

bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

TEST(Version, CommitIsTheSourceCheckoutsOwnElseUnknown) {
  test::ScratchDir scratch;
  const fs::path plain = scratch.path() / "plain";
  const fs::path repo = scratch.path() / "repo";
  fs::create_directories(plain);
  fs::create_directories(repo / "unpacked");
  const std::string git = "git -C \"" + repo.string() + "\" ";
  ASSERT_TRUE(run(git + "init -q && " + git +
                  "-c user.name=t -c user.email=t@t commit -q --allow-empty -m start"));
  const std::string version = "#define NEROVA_VERSION \"1.2.3\"\n";
  const std::string unknown = version + "#define NEROVA_COMMIT \"unknown\"\n";

  EXPECT_NE(versionHeaderFor(plain, scratch.path() / "plain.h").find(unknown), std::string::npos);
  // A copy unpacked inside some other repository is no checkout of its own.
  EXPECT_NE(versionHeaderFor(repo / "unpacked", scratch.path() / "nested.h").find(unknown),
            std::string::npos);
  const std::string own = versionHeaderFor(repo, scratch.path() / "own.h");
  const std::string prefix = version + "#define NEROVA_COMMIT \"";
  ASSERT_NE(own.find(prefix), std::string::npos) << own;
  const std::string named = between(own.substr(own.find(prefix)), prefix, "\"\n");
  EXPECT_TRUE(named.size() == 7 && isCommitName(named)) << own;
}

}  // namespace
