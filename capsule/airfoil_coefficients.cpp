#include "capsule/airfoil_coefficients.h"

#include "module/module_frame.h"

namespace capsule {
namespace {

constexpr int breakpointCount = 11;
constexpr int segmentCount = breakpointCount - 1;

// Angle of attack at each breakpoint, degrees, with the coefficients there.
constexpr double breakpoint_deg[breakpointCount] = {-180, -160, -150, -120, -90, 0,
                                                    90,   120,  150,  160,  180};
constexpr double liftTable[breakpointCount] = {0, -0.21, -0.3, -0.15, 0, 0, 0, 0.15, 0.3, 0.21, 0};
constexpr double momentTable[breakpointCount] = {0,      0.004,  0.006,  0.012,  0.015, 0,
                                                 -0.015, -0.012, -0.006, -0.004, 0};
constexpr double dragTable[breakpointCount] = {1.6,  1.4, 1.0, 0.6, 0.75, 0,
                                               0.75, 0.6, 1.0, 1.4, 1.6};

// One segment of the table: from its left breakpoint, each coefficient is
// (aoa - start_rad) * slope + value at the start.
struct Segment {
  double start_rad;
  double liftSlope, lift;
  double momentSlope, moment;
  double dragSlope, drag;
};

struct CoefficientTable {
  // The right-hand breakpoints of segments 0 to 8: segment i ends at innerEnd_rad[i].
  double innerEnd_rad[segmentCount - 1];
  Segment segments[segmentCount];
};

double slope(const double* values, const double* breakpoint_rad, int i) {
  return (values[i + 1] - values[i]) / (breakpoint_rad[i + 1] - breakpoint_rad[i]);
}

CoefficientTable buildTable() {
  double breakpoint_rad[breakpointCount];
  for (int j = 0; j < breakpointCount; ++j)
    breakpoint_rad[j] = breakpoint_deg[j] * module::radPerDegree;
  CoefficientTable table{};
  for (int i = 0; i < segmentCount; ++i) {
    table.segments[i] = Segment{breakpoint_rad[i], slope(liftTable, breakpoint_rad, i),
                                liftTable[i],      slope(momentTable, breakpoint_rad, i),
                                momentTable[i],    slope(dragTable, breakpoint_rad, i),
                                dragTable[i]};
    if (i + 1 < segmentCount) table.innerEnd_rad[i] = breakpoint_rad[i + 1];
  }
  return table;
}

// Built by the first call from any thread; the language makes concurrent first calls wait for
// that one build.
const CoefficientTable& coefficientTable() {
  static const CoefficientTable table = buildTable();
  return table;
}

// The smallest i whose segment ends at or beyond aoa; 9 when none does, or when aoa is NaN.
// Counts the inner breakpoints that aoa is not at or below, without a branch.
int segmentOf(const CoefficientTable& table, double aoa) {
  int segment = 0;
  for (double end_rad : table.innerEnd_rad) segment += !(aoa <= end_rad);
  return segment;
}

}  // namespace

void airfoilCoefficients(double aoa, double /*mach*/, double /*reynolds*/, double* lift,
                         double* moment, double* drag) {
  const CoefficientTable& table = coefficientTable();
  const Segment& s = table.segments[segmentOf(table, aoa)];
  const double offset_rad = aoa - s.start_rad;
  *lift = offset_rad * s.liftSlope + s.lift;
  *moment = offset_rad * s.momentSlope + s.moment;
  *drag = offset_rad * s.dragSlope + s.drag;
}

}  // namespace capsule
