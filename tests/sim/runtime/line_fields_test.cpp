// Fields of a line and the strict numbers read from them.
#include "sim/runtime/line_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/runtime/host_error.h"

namespace {

TEST(LineFields, SplitAtRunsOfBlanksAndTabs) {
  using Fields = std::vector<std::string_view>;
  // Separators are runs: the tab with its blank, the two blanks and the blanks at both ends give
  // no empty field, so exactly three come out.
  EXPECT_EQ(sim::splitFields(" 1\t 2  3 "), (Fields{"1", "2", "3"}));
  // Splitting looks at blanks only, so a lone minus sign is a field of its own here and is refused
  // later, by parseNumber.
  EXPECT_EQ(sim::splitFields("- 1"), (Fields{"-", "1"}));
  EXPECT_TRUE(sim::splitFields(" \t ").empty());
}

struct NumberCase {
  std::string field;
  // Empty means the field must be refused. Optionals are equal when both are empty or both hold
  // equal values, so one comparison serves for either outcome.
  std::optional<double> value;
};

class StrictNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(StrictNumbers, OnlyAWholeFiniteDecimalNumberReads) {
  // Values are compared exactly, with no tolerance. Since -0.0 == 0.0, the "-0" row checks that
  // the field is accepted, not which sign of zero comes back.
  EXPECT_EQ(sim::parseNumber(GetParam().field), GetParam().value) << GetParam().field;
}

// 1e308 still fits below the largest double, about 1.8e308, while 1e309 does not. 1e-400 lies
// under the smallest positive double and must be refused, not read as 0. Blanks at either end also
// refuse the field, so callers have to split or trim first.
INSTANTIATE_TEST_SUITE_P(
    Fields, StrictNumbers,
    ::testing::Values(NumberCase{"6383010.000", 6383010.0}, NumberCase{"-220", -220.0},
                      NumberCase{"+1.5", 1.5}, NumberCase{".5", 0.5}, NumberCase{"5.", 5.0},
                      NumberCase{"3e3", 3000.0}, NumberCase{"1E-2", 0.01}, NumberCase{"-0", -0.0},
                      NumberCase{"1e308", 1e308},
                      // not numbers
                      NumberCase{"", {}}, NumberCase{"nan", {}}, NumberCase{"inf", {}},
                      NumberCase{"-inf", {}}, NumberCase{"NAN", {}}, NumberCase{"-", {}},
                      NumberCase{"1e", {}}, NumberCase{"1e+", {}}, NumberCase{"e5", {}},
                      NumberCase{".", {}}, NumberCase{"6383010,5", {}}, NumberCase{"0x10", {}},
                      NumberCase{"1 ", {}}, NumberCase{" 1", {}}, NumberCase{"1.2.3", {}},
                      NumberCase{"--1", {}}, NumberCase{"1f", {}},
                      // beyond double
                      NumberCase{"1e309", {}}, NumberCase{"-1e400", {}}, NumberCase{"1e-400", {}}));

struct IntegerCase {
  std::string field;
  // Both bounds belong to the range: 0 with min 0 and 2147483647 with max 2147483647 are accepted.
  long long min, max;
  std::optional<long long> value;
};

class StrictIntegers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(StrictIntegers, FitOrAreRefusedNeverWrapped) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(sim::parseInteger(c.field, c.min, c.max), c.value) << c.field;
}

constexpr long long intMax = 2147483647;

// 4294967297 is 2^32 + 1 and would become 1, a value inside the range, if it were cut to 32 bits
// before the check. The row of twenty nines exceeds even long long, so it has to be caught in the
// conversion itself.
INSTANTIATE_TEST_SUITE_P(
    Fields, StrictIntegers,
    ::testing::Values(IntegerCase{"0", 0, intMax, 0}, IntegerCase{"+7", 0, intMax, 7},
                      IntegerCase{"2147483647", 0, intMax, intMax}, IntegerCase{"-3", -5, 5, -3},
                      // do not fit
                      IntegerCase{"2147483648", 0, intMax, {}},
                      IntegerCase{"4294967297", 0, intMax, {}},
                      IntegerCase{"99999999999999999999", 0, intMax, {}},
                      IntegerCase{"-1", 0, intMax, {}},
                      // not integers
                      IntegerCase{"1.0", 0, intMax, {}}, IntegerCase{"1e3", 0, intMax, {}},
                      IntegerCase{"", 0, intMax, {}}, IntegerCase{"0x1", 0, intMax, {}}));

TEST(StrictReading, MessagesNameWhatTheFieldAndTheRange) {
  // Turns a call into the text of the HostError it throws, or "accepted" when nothing is thrown,
  // so a missing refusal shows up as a plain text mismatch.
  auto messageOf = [](auto read) {
    try {
      read();
    } catch (const sim::HostError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(messageOf([] { sim::readNumber("nan", "RPOS"); }), "RPOS: 'nan' is not a number");
  EXPECT_EQ(messageOf([] { sim::readNumber("-0.5", "tank level", 0, 1); }),
            "tank level: '-0.5' is out of range (0 to 1)");
  // parseNumber gives an empty optional both for "nan" and for a number too large; readNumber has
  // to tell the two apart in its message.
  EXPECT_EQ(messageOf([] { sim::readNumber("1e999", "SimTime"); }),
            "SimTime: '1e999' is beyond the range of a floating-point number");
  EXPECT_EQ(messageOf([] { sim::readInteger("4294967297", "index", 0, intMax); }),
            "index: '4294967297' is out of range (0 to 2147483647)");
  EXPECT_EQ(messageOf([] { sim::readInteger("1.5", "index"); }),
            "index: '1.5' is not a whole number");
  EXPECT_EQ(sim::readNumber("0.25", "level", 0, 1), 0.25);
}

}  // namespace
