// The recorder's settings from its environment variables: the defaults, good values, and each
// bad value refused with the variable's name.
#include "oracle/recorder/recorder_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using Settings = std::map<std::string, std::string>;

// A name missing from `settings` comes back as nullopt, which stands for an unset variable, while
// a name mapped to "" comes back as an empty string. The tests lean on that difference: with no
// entry `every` becomes 10, but an entry of "" is refused.
oracle::RecorderConfig read(const Settings& settings) {
  return oracle::readConfig([&](const char* name) -> std::optional<std::string> {
    const auto found = settings.find(name);
    if (found == settings.end()) return std::nullopt;
    return found->second;
  });
}

TEST(RecorderConfig, DefaultsWhenNothingIsSet) {
  const oracle::RecorderConfig config = read({});
  EXPECT_EQ(config.tracePath, "nerova-trace.csv");
  EXPECT_EQ(config.eventsPath, "nerova-events.jsonl");
  EXPECT_EQ(config.every, 10);
  EXPECT_TRUE(config.saves.empty());
}

// The saves are given as 200 and then 0.5, so the result matches only if they are sorted by time
// as numbers. The slash in "Nerova/Late" must survive as part of the name.
TEST(RecorderConfig, ReadsEverySettingAndOrdersTheSavesByTime) {
  const oracle::RecorderConfig config =
      read({{"NEROVA_RECORDER_TRACE", "out/t.csv"},
            {"NEROVA_RECORDER_EVENTS", "out/e.jsonl"},
            {"NEROVA_RECORDER_EVERY", "1"},
            {"NEROVA_RECORDER_SAVE", "200:Nerova/Late,0.5:Early"}});
  EXPECT_EQ(config.tracePath, "out/t.csv");
  EXPECT_EQ(config.eventsPath, "out/e.jsonl");
  EXPECT_EQ(config.every, 1);
  ASSERT_EQ(config.saves.size(), 2u);
  EXPECT_EQ(config.saves[0].t_s, 0.5);
  EXPECT_EQ(config.saves[0].name, "Early");
  EXPECT_EQ(config.saves[1].t_s, 200);
  EXPECT_EQ(config.saves[1].name, "Nerova/Late");
}

TEST(RecorderConfig, RefusesBadValuesNamingTheVariable) {
  struct Case {
    Settings settings;
    const char* expected;  // part of the message
  };
  // The save cases also fix how an item is split. "10:C:\x" must fail on its name, so the time
  // ends at the first colon; "10:A,,20:B" must fail on the empty item between its two commas
  // instead of skipping it.
  const Case cases[] = {
      {{{"NEROVA_RECORDER_EVERY", "0"}}, "NEROVA_RECORDER_EVERY=0: want a whole number"},
      {{{"NEROVA_RECORDER_EVERY", "-3"}}, "NEROVA_RECORDER_EVERY=-3"},
      {{{"NEROVA_RECORDER_EVERY", "10x"}}, "NEROVA_RECORDER_EVERY=10x"},
      {{{"NEROVA_RECORDER_EVERY", ""}}, "NEROVA_RECORDER_EVERY="},
      {{{"NEROVA_RECORDER_TRACE", ""}}, "NEROVA_RECORDER_TRACE is empty"},
      {{{"NEROVA_RECORDER_TRACE", "same"}, {"NEROVA_RECORDER_EVENTS", "same"}},
       "name the same file"},
      {{{"NEROVA_RECORDER_SAVE", "120"}}, "'120': want T:NAME"},
      {{{"NEROVA_RECORDER_SAVE", "soon:Mid"}}, "the time wants seconds >= 0"},
      {{{"NEROVA_RECORDER_SAVE", "-1:Mid"}}, "the time wants seconds >= 0"},
      {{{"NEROVA_RECORDER_SAVE", "inf:Mid"}}, "the time wants seconds >= 0"},
      {{{"NEROVA_RECORDER_SAVE", "10:"}}, "the name wants a relative path"},
      {{{"NEROVA_RECORDER_SAVE", "10:../Outside"}}, "the name wants a relative path"},
      {{{"NEROVA_RECORDER_SAVE", "10:/abs"}}, "the name wants a relative path"},
      {{{"NEROVA_RECORDER_SAVE", "10:C:\\x"}}, "the name wants a relative path"},
      {{{"NEROVA_RECORDER_SAVE", "10:A,,20:B"}}, "'': want T:NAME"},
  };
  // Each case must throw a ConfigError whose text holds `expected`. An exception of another type
  // is not caught here and would end the test before the remaining cases run.
  for (const Case& c : cases) {
    try {
      read(c.settings);
      ADD_FAILURE() << "accepted: " << c.expected;
    } catch (const oracle::ConfigError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(c.expected));
    }
  }
}

}  // namespace
