// The whole-or-nothing output file and a run's set of them: where the staged file lives and
// what it is called, what a commit keeps, and what the set refuses and commits together.
#include "sim/runtime/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"
#include "sim/runtime/output_set.h"
#include "tests/support/scratch_files.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t shortName_bytes = 20;

// The entries of `dir` that are not among `known`.
std::vector<std::string> othersIn(const test::ScratchDir& dir,
                                  const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const std::string& name : dir.fileNames())
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  return others;
}

// A link planted where a name made of the target's and the process id would be is never
// followed; the staged file is a new file of its own, with a short name that differs from
// one file to the next, and is gone when not committed.
TEST(OutputFile, StagesANewFileBesideTheTargetUnderAShortUnguessableName) {
  test::ScratchDir dir;
  test::writeFile(dir / "victim", "keep\n");
  const std::string planted = "out.txt.tmp" + std::to_string(::getpid());
  fs::create_symlink("victim", dir / planted);
  const std::vector<std::string> known = {"victim", planted};
  {
    sim::OutputFile first(dir / "out.txt");
    sim::OutputFile second(dir / "out.txt");
    const auto staged = othersIn(dir, known);
    ASSERT_EQ(staged.size(), 2u);
    EXPECT_NE(staged[0], staged[1]);
    for (const std::string& name : staged) {
      EXPECT_LE(name.size(), shortName_bytes) << name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    }
    first.write("new\n");
    first.commit();
  }
  EXPECT_EQ(test::readFile(dir / "out.txt"), "new\n");
  EXPECT_EQ(test::readFile(dir / "victim"), "keep\n");
  EXPECT_EQ(othersIn(dir, known), std::vector<std::string>{"out.txt"});
}

TEST(OutputFile, ATargetNamedAsLongAsTheFolderAllowsIsWritten) {
  test::ScratchDir dir;
  const std::string name(NAME_MAX, 'n');
  sim::OutputFile file(dir / name);
  file.write("whole\n");
  file.commit();
  EXPECT_EQ(test::readFile(dir / name), "whole\n");
}

TEST(OutputFile, TheReplacementKeepsThePermissionsOfWhatItReplaces) {
  test::ScratchDir dir;
  test::writeFile(dir / "mine.txt", "old\n");
  fs::permissions(dir / "mine.txt",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  sim::OutputFile file(dir / "mine.txt");
  file.write("new\n");
  file.commit();
  EXPECT_EQ(fs::status(dir / "mine.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A set commits nothing when one file fails at its end: the targets before it and after it
// keep what they held.
TEST(OutputSet, OneFailureAtTheEndReplacesNoTarget) {
  test::ScratchDir dir;
  test::writeFile(dir / "a.txt", "a\n");
  test::writeFile(dir / "b.txt", "b\n");
  {
    sim::OutputSet set;
    set.add("--first", dir / "a.txt").write("new a\n");
    set.add("--full", "/dev/full").write("anything\n");
    set.add("--last", dir / "b.txt").write("new b\n");
    try {
      set.commit();
      FAIL() << "a full device took the file";
    } catch (const sim::HostError& error) {
      EXPECT_EQ(error.file(), "/dev/full");
      EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos);
    }
  }
  EXPECT_EQ(test::readFile(dir / "a.txt"), "a\n");
  EXPECT_EQ(test::readFile(dir / "b.txt"), "b\n");
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A null device or a terminal takes each output whole in turn; a shared regular file would
// hold a mix.
TEST(OutputSet, OutputsMayShareACharacterDeviceOnly) {
  test::ScratchDir dir;
  sim::OutputSet set;
  set.add("--events", "/dev/null");
  EXPECT_NO_THROW(set.add("--calls", "/dev/null"));
  set.add("--save", dir / "x");
  EXPECT_THROW(set.add("--trace", dir / "./x"), sim::HostError);
}

}  // namespace
