#include "capsule/airfoil_coefficients.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "capsule/airfoil_table.h"
#include "module/module_frame.h"

namespace capsule {
namespace {

// Every breakpoint lies on a 10-degree grid, so the segment of an angle is found by one
// multiplication into a cell of that grid instead of a search.
constexpr double cell_deg = 10;
constexpr int cellCount = 36;
// The cell scale is shortened by this fraction so that the value of each breakpoint lands in
// the cell on its left, whatever the rounding; an angle above a breakpoint that still lands
// there (at most 1e-11 rad above) is moved on by one comparison with the segment's end.
constexpr double cellScaleShortening = 1e-12;

// The straight line of one segment, copied into each cell the segment covers: every
// coefficient is (aoa - start_rad) * slope + value at the start.
struct alignas(64) Cell {
  double end_rad;  // the segment's right breakpoint; +inf for the last segment
  double start_rad;
  double liftSlope, lift;
  double momentSlope, moment;
  double dragSlope, drag;
};

struct CoefficientTable {
  Cell cells[cellCount];  // first: a cell's address is the table's plus 64 bytes per index
  double firstBreakpoint_rad;
  double lastBreakpoint_rad;
  double cellsPerRad;

  // The cell an angle within the table lands in, before the comparison with the segment end.
  constexpr std::ptrdiff_t cellIndex(double aoa) const {
    return static_cast<std::ptrdiff_t>((aoa - firstBreakpoint_rad) * cellsPerRad);
  }
};

constexpr double slope(const double* values, const double* breakpoint_rad, int i) {
  return (values[i + 1] - values[i]) / (breakpoint_rad[i + 1] - breakpoint_rad[i]);
}

constexpr CoefficientTable buildTable() {
  double breakpoint_rad[breakpointCount] = {};
  for (int j = 0; j < breakpointCount; ++j)
    breakpoint_rad[j] = breakpoint_deg[j] * module::radPerDegree;
  CoefficientTable table{};
  table.firstBreakpoint_rad = breakpoint_rad[0];
  table.lastBreakpoint_rad = breakpoint_rad[breakpointCount - 1];
  table.cellsPerRad = (1 - cellScaleShortening) / (cell_deg * module::radPerDegree);
  int i = 0;
  for (int c = 0; c < cellCount; ++c) {
    const double middle_deg = breakpoint_deg[0] + (c + 0.5) * cell_deg;
    while (breakpoint_deg[i + 1] < middle_deg) ++i;
    table.cells[c] = Cell{
        i + 1 == segmentCount ? std::numeric_limits<double>::infinity() : breakpoint_rad[i + 1],
        breakpoint_rad[i],
        slope(liftTable, breakpoint_rad, i),
        liftTable[i],
        slope(momentTable, breakpoint_rad, i),
        momentTable[i],
        slope(dragTable, breakpoint_rad, i),
        dragTable[i]};
  }
  return table;
}

// Built by the compiler: a constant, so there is no first-call initialisation that two
// threads could race, and every call only reads it.
constexpr CoefficientTable table = buildTable();

// Each breakpoint's own value lands in the last cell of the segment on its left, and the ends
// of the table stay within the cells. As the cell index never falls with the angle, every angle
// at or below a breakpoint lands left of it, and with the end comparison in cellOf every angle
// above lands right: a breakpoint belongs to the segment on its left.
constexpr bool breakpointsLandLeft() {
  for (int j = 0; j < breakpointCount; ++j) {
    const double at = breakpoint_deg[j] * module::radPerDegree;
    const int expected = j == 0 ? 0 : static_cast<int>((breakpoint_deg[j] + 180) / cell_deg) - 1;
    if (table.cellIndex(at) != expected) return false;
  }
  return true;
}
static_assert(breakpointsLandLeft());

// Beyond either end of the table, or NaN: the outermost segment on that side; NaN takes the
// last segment.
const Cell& outerCellOf(double aoa) {
  return aoa < 0 ? table.cells[0] : table.cells[cellCount - 1];
}

const Cell& cellOf(double aoa) {
  if (!(std::fabs(aoa) <= table.lastBreakpoint_rad)) return outerCellOf(aoa);
  const Cell* cell = &table.cells[table.cellIndex(aoa)];
  return aoa > cell->end_rad ? cell[1] : cell[0];
}

}  // namespace

void airfoilCoefficients(double aoa, double /*mach*/, double /*reynolds*/, double* lift,
                         double* moment, double* drag) {
  const Cell& s = cellOf(aoa);
  const double offset_rad = aoa - s.start_rad;
  *lift = offset_rad * s.liftSlope + s.lift;
  *moment = offset_rad * s.momentSlope + s.moment;
  *drag = offset_rad * s.dragSlope + s.drag;
}

}  // namespace capsule
