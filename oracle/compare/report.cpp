/*
 * Turns the checks of one flight into a Markdown report and a tally of verdicts. Both tables are
 * drawn from the same list: a check with an empty quantity is an event, and one with a quantity is
 * a cell of the phase table. Each goes through verdictText, which compares it with the known
 * failures, counts it and hands out the cause numbers. One Causes and one Tally are shared by both
 * tables, so the summary and the legend can only be written after them.
 */
#include "oracle/compare/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace oracle {
namespace {

std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string seconds(const std::optional<double>& t) {
  return t ? format("%.2f", *t) : "-";
}

// Numbers to 3 significant figures, in plain notation down to 1e-4.
std::string amount(double value) {
  if (!std::isfinite(value)) return "n/a";
  // %.3g would switch to an exponent here as well, but with up to three figures; this keeps two,
  // so 0.00005 reads 5.0e-05. Zero is excluded so that it prints as plain 0.
  if (value != 0 && std::abs(value) < 1e-4) return format("%.1e", value);
  return format("%.3g", value);
}

// The causes of the known failures met, numbered in the order met.
class Causes {
 public:
  // Numbers belong to the cause text, not to the entry: two patterns with the same cause share one
  // marker and one legend line.
  std::string marker(const KnownFailure& entry) {
    const auto found = numbers_.find(entry.cause);
    if (found != numbers_.end()) return "[" + std::to_string(found->second) + "]";
    const int n = static_cast<int>(numbers_.size()) + 1;
    numbers_[entry.cause] = n;
    order_.push_back(entry.cause);
    return "[" + std::to_string(n) + "]";
  }
  std::string legend() const {
    std::string out;
    // order_[i] holds the cause numbered i + 1, because marker() adds to the map and the vector
    // together.
    for (std::size_t i = 0; i < order_.size(); ++i)
      out += "[" + std::to_string(i + 1) + "] " + order_[i] + "\n";
    return out;
  }

 private:
  std::map<std::string, int> numbers_;
  std::vector<std::string> order_;
};

// Has side effects: it counts the check and may assign a cause number. Call it once per check, or
// the totals go wrong.
std::string verdictText(const Check& check, const std::vector<KnownFailure>& known, Causes& causes,
                        Tally& tally) {
  const Verdict verdict = verdictOf(check, known);
  const auto entry = knownFailureOf(known, check.id);
  switch (verdict) {
    case Verdict::Passed:
      ++tally.passed;
      return "ok";
    case Verdict::Failed:
      ++tally.failed;
      return "**FAIL**";
    case Verdict::Known:
      ++tally.known;
      // The entry exists in this case and in KnownPassed, since verdictOf chose them by the same
      // lookup in the same list.
      return "known " + causes.marker(*entry);
    case Verdict::KnownPassed:
      ++tally.knownPassed;
      return "ok, listed known " + causes.marker(*entry);
  }
  return {};
}

std::string eventTable(const std::vector<Check>& checks, const std::vector<KnownFailure>& known,
                       Causes& causes, Tally& tally) {
  std::string out =
      "| vessel | event | nerova-sim, s | simulator, s | difference, s | result | note |\n"
      "|---|---|---:|---:|---:|---|---|\n";
  for (const Check& c : checks) {
    if (!c.quantity.empty()) continue;
    // A difference needs both times; an event seen on one side only shows a dash.
    const std::string difference =
        c.host && c.simulator ? format("%+.2f", c.difference) : std::string("-");
    out += "| " + c.vessel + " | " + c.what + " | " + seconds(c.host) + " | " +
           seconds(c.simulator) + " | " + difference + " | " +
           verdictText(c, known, causes, tally) + " | " + c.note + " |\n";
  }
  return out;
}

// Columns are the quantities in order of first appearance. Cells are appended as the checks come,
// not looked up by quantity, so the checks of one phase must be adjacent and list the same
// quantities in that same order.
std::string phaseTable(const std::vector<Check>& checks, const std::vector<KnownFailure>& known,
                       Causes& causes, Tally& tally) {
  std::string out;
  std::vector<std::string> quantities;
  for (const Check& c : checks)
    if (!c.quantity.empty() &&
        std::find(quantities.begin(), quantities.end(), c.quantity) == quantities.end())
      quantities.push_back(c.quantity);
  out = "| vessel | phase | from, s | to, s |";
  std::string rule = "|---|---|---:|---:|";
  for (const std::string& q : quantities) {
    out += " " + q + " |";
    rule += "---|";
  }
  out += "\n" + rule + "\n";
  std::string rowKey;
  for (const Check& c : checks) {
    if (c.quantity.empty()) continue;
    const std::string key = c.vessel + '/' + c.what;
    // The key contains at least the '/', so an empty rowKey can only mean that no row has been
    // opened yet.
    if (key != rowKey) {
      if (!rowKey.empty()) out += "\n";
      rowKey = key;
      out += "| " + c.vessel + " | " + c.what + " | " + format("%.2f", c.from_s) + " | " +
             format("%.2f", c.to_s) + " |";
    }
    // A note takes the place of the numbers, while the verdict still follows it.
    std::string cell = c.note.empty()
                           ? amount(c.difference) + " " + c.unit + " at " + format("%.1f", c.at_s) +
                                 " s (tol. " + amount(c.tolerance) + ")"
                           : c.note;
    out += " " + cell + ", " + verdictText(c, known, causes, tally) + " |";
  }
  if (!rowKey.empty()) out += "\n";
  return out;
}

}  // namespace

// Being listed never changes whether a check passed, only how the result is named, so a listed
// check that passes stays visible and its entry can be dropped.
Verdict verdictOf(const Check& check, const std::vector<KnownFailure>& known) {
  const bool isKnown = knownFailureOf(known, check.id).has_value();
  if (check.passed) return isKnown ? Verdict::KnownPassed : Verdict::Passed;
  return isKnown ? Verdict::Known : Verdict::Failed;
}

Report reportOf(const std::string& title, double dt_s, const std::vector<Check>& checks,
                const std::vector<KnownFailure>& known) {
  Report report;
  Causes causes;
  std::string& out = report.markdown;
  out = "### " + title + "\n\n";
  out += "Events, s from the start (tolerance: one step, " + format("%g", dt_s) + " s):\n\n";
  // Events come first, so causes met there take the lowest numbers and the phase table carries on
  // from them.
  out += eventTable(checks, known, causes, report.tally);
  out +=
      "\nLargest difference of each quantity, simulator minus nerova-sim, in each phase of "
      "nerova-sim's flight:\n\n";
  out += phaseTable(checks, known, causes, report.tally);
  const Tally& t = report.tally;
  out += "\n" + std::to_string(t.passed + t.failed + t.known + t.knownPassed) +
         " checks: " + std::to_string(t.passed) + " ok, " + std::to_string(t.failed) + " FAIL, " +
         std::to_string(t.known) + " known failures, " + std::to_string(t.knownPassed) +
         " listed known but ok.\n";
  // Empty when no check matched a known failure, and the heading is then left out.
  const std::string legend = causes.legend();
  if (!legend.empty()) out += "\nKnown failures:\n\n" + legend;
  return report;
}

}  // namespace oracle
