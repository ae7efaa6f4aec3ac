// A vessel's block as a module reads it line by line, and the writers' line layout.
#include "sim/runtime/scenario_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/oapi.h"

namespace {

struct CleanCase {
  std::string raw;
  std::string cleaned;
};

class LineCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(LineCleaning, CutsTheCommentThenTrimsBlanksAndTheCarriageReturn) {
  EXPECT_EQ(sim::cleanScenarioLine(GetParam().raw), GetParam().cleaned);
}

// The order of the steps matters: "KEY 1 ; note" is cut to "KEY 1 " first, and only then does
// trimming remove the blank that stood before the semicolon. Blanks and tabs inside the line stay
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCleaning,
    ::testing::Values(CleanCase{"  KEY 1  ", "KEY 1"}, CleanCase{"KEY 1 ; note", "KEY 1"},
                      CleanCase{"\tKEY\t1\t", "KEY\t1"}, CleanCase{"KEY 1\r", "KEY 1"},
                      CleanCase{"KEY 1 \t\r", "KEY 1"}, CleanCase{"KEY;x ; y\r", "KEY"},
                      CleanCase{"; only a note", ""}, CleanCase{"   ", ""}, CleanCase{"", ""},
                      CleanCase{"MESHNAME a b", "MESHNAME a b"}));

// Every line that the reader hands out, until it reports the end.
std::vector<std::string> readAll(sim::ScenarioBlockReader& reader) {
  std::vector<std::string> lines;
  // Set by the reader on each successful call; the text is copied into a string at once, before
  // the next call can change what it points to.
  char* line = nullptr;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

struct BlockCase {
  const char* label;
  std::vector<std::string> raw;
  std::vector<std::string> handedOut;
};

class BlockReading : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockReading, HandsOutCleanedLinesUpToEnd) {
  sim::ScenarioBlockReader reader(GetParam().raw);
  EXPECT_EQ(readAll(reader), GetParam().handedOut);
  char* line = nullptr;
  // In the first case "B 2" still follows the end line in the raw text, so a reader that simply
  // went on would hand it out here.
  EXPECT_FALSE(reader.next(line)) << "stays at its end";
}

// The end word is compared after cleaning and as a whole: " end ; done\r" becomes "end" and stops
// the block, while "ENDING 1" is an ordinary line. An empty line is handed out as "" and does not
// end anything. The labels become test names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockReading,
    ::testing::Values(
        BlockCase{"EndInAnyCaseStopsTheBlock", {"A 1", "", " end ; done\r", "B 2"}, {"A 1", ""}},
        BlockCase{"TheLastLineEndsItWithoutEnd", {"A 1", "B 2"}, {"A 1", "B 2"}},
        BlockCase{"AWordBeginningWithEndIsALine", {"ENDING 1", "End"}, {"ENDING 1"}},
        BlockCase{"EmptyBlock", {}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BlockReading, NextLineThroughTheHostFunction) {
  // The host function takes the reader's address as its scenario handle; a null handle reports no
  // line, just like the end of a block.
  sim::ScenarioBlockReader reader({"SHUTEDOOR 1", "END"});
  char* line = nullptr;
  ASSERT_TRUE(oapiReadScenario_nextline(&reader, line));
  EXPECT_STREQ(line, "SHUTEDOOR 1");
  EXPECT_FALSE(oapiReadScenario_nextline(&reader, line));
  EXPECT_FALSE(oapiReadScenario_nextline(nullptr, line)) << "no block, no line";
}

TEST(BlockReading, LineNumbersCountFromTheBlocksFirstLine) {
  // The second argument is the number of the block's first line. lineNumber() refers to the line
  // handed out last, so it is 12 after "A" and 13 after "B".
  sim::ScenarioBlockReader reader({"A", "B"}, 12);
  char* line = nullptr;
  reader.next(line);
  EXPECT_EQ(reader.lineNumber(), 12);
  reader.next(line);
  EXPECT_EQ(reader.lineNumber(), 13);
}

TEST(BlockWriting, EachWriterWritesTwoBlanksKeyBlankValue) {
  // The writer collects the lines in the order of the calls. An empty string still gets its line,
  // with the blank after the key, and floats are rounded to six decimals: 1.1024038 becomes
  // 1.102404.
  sim::ScenarioBlockWriter writer;
  oapiWriteScenario_string(&writer, "MESHNAME", "capsule.msh");
  oapiWriteScenario_string(&writer, "DOORMESHNAME", "");
  oapiWriteScenario_int(&writer, "BSINDEX", -1);
  oapiWriteScenario_float(&writer, "PHIBS", 1.1024038);
  EXPECT_EQ(writer.text(),
            "  MESHNAME capsule.msh\n"
            "  DOORMESHNAME \n"
            "  BSINDEX -1\n"
            "  PHIBS 1.102404\n");
}

struct FloatCase {
  double value;
  std::string text;
};

class FloatWriting : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatWriting, SixDecimalsWithTrailingZerosStrippedToOne) {
  EXPECT_EQ(sim::formatScenarioFloat(GetParam().value), GetParam().text);
}

// Rounding comes before stripping: 2.0000004 becomes 2.000000 and then 2.0. One decimal stays, and
// zeros before the point are untouched, as in 1000000.0. The last value is 0.1 stored as a float
// and widened to double; its excess vanishes in the rounding.
INSTANTIATE_TEST_SUITE_P(Values, FloatWriting,
                         ::testing::Values(FloatCase{0, "0.0"}, FloatCase{1.1024038, "1.102404"},
                                           FloatCase{-2.5, "-2.5"}, FloatCase{1e6, "1000000.0"},
                                           FloatCase{2.0000004, "2.0"},
                                           FloatCase{0.10000000149011612, "0.1"}));

}  // namespace
