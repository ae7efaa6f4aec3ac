/*
 * Shows what a vessel class declares, or lists the meshes of a mesh file or scenario, chosen by
 * the ending of the name given. For a class, inspect loads its module, creates one vessel and
 * passes it through the print functions into a buffer. writePolars samples each airfoil's
 * coefficient function once and hands the same samples to polarCsv and polarSvg. Files are opened
 * first and committed before the buffer is shown, so a failed write shows no listing. runInspect
 * wraps it all in the shared error handling.
 */
#include "sim/cli/inspect_command.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <sstream>

#include "sim/cli/command_options.h"
#include "sim/outputs/listing_text.h"
#include "sim/outputs/mesh_listing.h"
#include "sim/outputs/svg_chart.h"
#include "sim/outputs/terminal_text.h"
#include "sim/outputs/trace_writer.h"
#include "sim/runtime/host_error.h"
#include "sim/runtime/output_set.h"
#include "sim/runtime/simulation.h"
#include "sim/scenario/class_config.h"
#include "sim/scenario/scenario_file.h"

namespace sim::cli {
namespace {

namespace fs = std::filesystem;

constexpr double radPerDeg = std::numbers::pi / 180;
// Coefficients are written to this many decimals: what the function computes to within its
// rounding (1e-15) is written as the value it approximates, so a table's own values read back
// exactly at its breakpoints.
constexpr int polarDecimals = 10;

// Writes a coefficient with fixed decimals and then trims it: 1.25 becomes "1.2500000000" and then
// "1.25".
std::string coefficientText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", polarDecimals, value);
  // The fixed format always has a decimal point for a finite value, which stops the trimming: 10
  // gives "10.0000000000", then "10.", and keeps the zero of its whole part.
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative value such as -1e-15 rounds to "-0.0000000000" and trims to "-0"; it is
  // written as plain zero.
  return text == "-0" ? "0" : text;
}

// The inertia shown is the effective one, marked as the host's default when the class set none
// itself.
void printBody(const Vessel& vessel, std::ostream& out) {
  const ClassCaps& caps = vessel.caps;
  out << "size            " << listingNumber(caps.size_m) << " m\n"
      << "empty mass      " << listingNumber(caps.emptyMass_kg) << " kg\n"
      << "total mass      " << listingNumber(vessel.totalMass_kg()) << " kg (tanks as created)\n"
      << "inertia (PMI)   " << listingVector(caps.effectivePmi()) << " m^2"
      << (caps.pmi_m2 ? "" : " (host default)") << "\n"
      << "cross sections  " << listingVector(caps.crossSections_m2) << " m^2\n"
      << "drag coeffs     z+ " << listingNumber(caps.cwZPos) << ", z- "
      << listingNumber(caps.cwZNeg) << ", x " << listingNumber(caps.cwX) << ", y "
      << listingNumber(caps.cwY) << "\n"
      << "rotation drag   " << listingVector(caps.rotDrag) << "\n";
}

void printTouchdown(const Vessel& vessel, std::ostream& out) {
  if (!vessel.touchdown) {
    out << "touchdown points: none\n";
    return;
  }
  const TouchdownPoints& td = *vessel.touchdown;
  out << "touchdown points (stiffness " << listingNumber(td.stiffness_N_per_m) << " N/m, damping "
      << listingNumber(td.damping_N_s_per_m) << " N s/m, friction " << listingNumber(td.muLng)
      << " along, " << listingNumber(td.muLat) << " across):\n";
  // The number in front of each point is its position in the vessel's list, counted from 0.
  for (std::size_t i = 0; i < td.points.size(); ++i)
    out << "  " << i << "  " << listingVector(td.points[i]) << " m\n";
}

void printAttachments(const Vessel& vessel, std::ostream& out) {
  out << "attachments: " << vessel.attachments.size() << "\n";
  int toParent = 0, toChild = 0;
  for (const auto& a : vessel.attachments) {
    // Each direction has its own count, so the number is an index among attachments of the same
    // kind: parent, child, parent are shown as 0, 0, 1.
    const int index = a->toParent ? toParent++ : toChild++;
    out << "  " << (a->toParent ? "to parent " : "to child  ") << index << "  id \""
        << terminalText(a->id) << "\"  pos " << listingVector(a->pos) << " m  dir "
        << listingVector(a->dir) << "  rot " << listingVector(a->rot) << (a->loose ? "  loose" : "")
        << "\n";
  }
}

void printTanks(const Vessel& vessel, std::ostream& out) {
  out << "tanks: " << vessel.tanks.size() << "\n";
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i) {
    const Propellant& tank = *vessel.tanks[i];
    out << "  " << i << "  max " << listingNumber(tank.maxMass_kg) << " kg, holds "
        << listingNumber(tank.mass_kg) << " kg, efficiency " << listingNumber(tank.efficiency)
        << "\n";
  }
}

// Finds a tank by its address, not its contents, so two tanks with equal values stay distinct.
// Gives -1 for a null pointer or a tank of another vessel, which printThrusters shows as "none".
int tankIndex(const Vessel& vessel, const Propellant* tank) {
  for (std::size_t i = 0; i < vessel.tanks.size(); ++i)
    if (vessel.tanks[i].get() == tank) return static_cast<int>(i);
  return -1;
}

void printThrusters(const Vessel& vessel, std::ostream& out) {
  out << "thrusters: " << vessel.thrusters.size() << "\n";
  for (std::size_t i = 0; i < vessel.thrusters.size(); ++i) {
    const Thruster& t = *vessel.thrusters[i];
    const int tank = tankIndex(vessel, t.tank);
    out << "  " << i << "  pos " << listingVector(t.pos) << " m  dir " << listingVector(t.dir)
        << "  max thrust " << listingNumber(t.maxThrust_N) << " N  isp " << listingNumber(t.isp0)
        << " m/s  isp_ref " << listingNumber(t.ispRef) << " m/s at " << listingNumber(t.pRef_Pa)
        << " Pa  tank " << (tank < 0 ? std::string("none") : std::to_string(tank)) << "\n";
  }
}

void printAerodynamics(const Vessel& vessel, std::ostream& out) {
  out << "airfoils: " << vessel.airfoils.size() << "\n";
  for (std::size_t i = 0; i < vessel.airfoils.size(); ++i) {
    const Airfoil& a = *vessel.airfoils[i];
    out << "  " << i << "  " << (a.align == LIFT_HORIZONTAL ? "horizontal" : "vertical")
        << " lift  ref " << listingVector(a.ref) << " m  chord " << listingNumber(a.chord_m)
        << " m  area " << listingNumber(a.area_m2) << " m^2  aspect ratio "
        << listingNumber(a.aspectRatio) << "\n";
  }
  out << "drag elements: " << vessel.dragElements.size() << "\n";
  for (std::size_t i = 0; i < vessel.dragElements.size(); ++i) {
    const DragElement& d = vessel.dragElements[i];
    // A drag element holds the address of a value that may change, so this is a reading at the
    // time of the listing; without an address there is nothing to read.
    out << "  " << i << "  value now "
        << (d.drag != nullptr ? listingNumber(*d.drag) : std::string("(no address)")) << "  factor "
        << listingNumber(d.factor) << "  ref " << listingVector(d.ref) << " m\n";
  }
}

// "airfoil 0: vertical lift, chord 3.5 m, area 3 m^2"
std::string airfoilName(const Vessel& vessel, std::size_t index) {
  // The index must be below the number of airfoils. The text becomes the legend entry in polarSvg.
  const Airfoil& a = *vessel.airfoils[index];
  return "airfoil " + std::to_string(index) + ": " +
         (a.align == LIFT_HORIZONTAL ? "horizontal" : "vertical") + " lift, chord " +
         listingNumber(a.chord_m) + " m, area " + listingNumber(a.area_m2) + " m\u00b2";
}

// The polar files, written from the samples of every airfoil.
void writePolars(const InspectOptions& options, Simulation& simulation, Vessel& vessel,
                 OutputFile* polar, OutputFile* plot) {
  std::vector<std::vector<PolarSample>> polars;
  // The coefficient function belongs to the module, so sampling runs inside dispatch for the
  // vessel, as other calls into module code do. The order of the airfoils is kept, so index i
  // means the same airfoil in the samples, the names and the listing.
  for (const auto& airfoil : vessel.airfoils)
    polars.push_back(
        simulation.dispatch(&vessel, [&] { return samplePolar(airfoil->coefficients); }));
  if (polar != nullptr) polar->write(polarCsv(polars));
  // The names serve the chart's legend alone, so they are not built when just the CSV is wanted.
  if (plot == nullptr) return;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < vessel.airfoils.size(); ++i) names.push_back(airfoilName(vessel, i));
  plot->write(polarSvg(options.className, polars, names));
}

bool endsWith(const std::string& text, std::string_view suffix) {
  // The size test must come first: for a text shorter than the suffix the unsigned subtraction
  // would wrap round to a huge position.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Here className holds the path of a mesh file. It is read directly, with no simulation and no
// add-on root.
int inspectMeshFile(const InspectOptions& options, std::ostream& shown) {
  const MeshData mesh = readMeshFile(options.className);
  shown << "mesh  " << terminalText(options.className) << "\n" << meshListing(mesh);
  return 0;
}

// Loads the scenario as a flight would, but takes no step, so the meshes listed are those of the
// starting state. Warnings from the document and from the host go to err, apart from the listing.
int inspectScenario(const InspectOptions& options, std::ostream& shown, std::ostream& err) {
  const fs::path root = resolveAddonRoot(options.root);
  const fs::path scenario = resolveScenarioPath(options.className, root);
  Simulation simulation(root / "Modules");
  const ScenarioDocument document = loadScenario(simulation, scenario, root);
  for (const auto& warning : document.warnings)
    err << terminalText(scenario.string() + ": " + warning) << "\n";
  for (const std::string& warning : simulation.takeWarnings()) err << terminalText(warning) << "\n";
  shown << "scenario  " << terminalText(scenario.string()) << "\n";
  printVesselMeshes(simulation, shown);
  return 0;
}

// The targets are opened before anything is shown and committed before it is.
int inspect(const InspectOptions& options, std::ostream& shown, std::ostream& err) {
  // The ending is compared with case, so a name ending in ".MSH" is looked up as a class.
  if (endsWith(options.className, ".msh") || endsWith(options.className, ".scn")) {
    if (!options.polar.empty() || !options.plot.empty())
      throw HostError("--polar and --plot are for a vessel class, not a file");
    return endsWith(options.className, ".msh") ? inspectMeshFile(options, shown)
                                               : inspectScenario(options, shown, err);
  }
  OutputSet files;
  files.guardStream(STDOUT_FILENO, "stdout");
  files.guardStream(STDERR_FILENO, "stderr");
  // A null pointer means that the file was not asked for; writePolars relies on this. Opening both
  // here refuses a bad target before the module is loaded.
  OutputFile* polar = options.polar.empty() ? nullptr : &files.add("--polar", options.polar);
  OutputFile* plot = options.plot.empty() ? nullptr : &files.add("--plot", options.plot);
  const fs::path root = resolveAddonRoot(options.root);
  const std::string moduleName = moduleOfClass(root / "Config", options.className);
  Simulation simulation(root / "Modules");
  Module& module = simulation.module(moduleName);
  // The vessel needs a name as well as a class, and takes the class name for both.
  Vessel& vessel = simulation.createVessel(options.className, options.className, module);

  // The listing is gathered here and not sent straight to shown, so that an exception in a later
  // print function, the sampling or the commit leaves no partial listing.
  std::ostringstream out;
  out << "class   " << terminalText(options.className) << "\n"
      << "module  " << terminalText(module.name()) << " (" << terminalText(module.file().string())
      << "), version " << module.version() << "\n";
  printBody(vessel, out);
  printTouchdown(vessel, out);
  printAttachments(vessel, out);
  printTanks(vessel, out);
  printThrusters(vessel, out);
  printAerodynamics(vessel, out);

  if (polar != nullptr || plot != nullptr) writePolars(options, simulation, vessel, polar, plot);
  files.commit();
  shown << out.str();
  return 0;
}

// ---- The polar chart ----

constexpr double polarWidth_px = 1100;
constexpr double polarLeft_px = 90;
constexpr double polarRight_px = 30;
constexpr double polarTop_px = 86;
constexpr double polarPanel_px = 210;
constexpr double polarGap_px = 30;

// Ties a coefficient's short name and axis title to the sample member that holds it, so that one
// panel function can draw any of them.
struct Coefficient {
  const char* name;
  const char* title;
  double PolarSample::*value;
};

// The order here is the order of the panels from top to bottom. The height in polarSvg counts on
// three entries, so a further one needs that sum changed too.
constexpr Coefficient coefficientsDrawn[] = {{"cl", "lift coefficient cl", &PolarSample::cl},
                                             {"cm", "moment coefficient cm", &PolarSample::cm},
                                             {"cd", "drag coefficient cd", &PolarSample::cd}};

// Draws one coefficient for all airfoils, with its top edge at the given height. Grid and frame go
// first and the curves last, because later SVG elements cover earlier ones.
void drawPolarPanel(svg::Document& doc, const Coefficient& coefficient,
                    const std::vector<std::vector<PolarSample>>& airfoils, double top,
                    bool lastPanel) {
  const double left = polarLeft_px, right = polarWidth_px - polarRight_px;
  const double bottom = top + polarPanel_px;
  // Starting both limits at 0 keeps the zero line in the panel: values from 1 to 2 give a range of
  // 0 to 2.
  double lo = 0, hi = 0;
  for (const auto& samples : airfoils)
    for (const PolarSample& s : samples) {
      lo = std::min(lo, s.*coefficient.value);
      hi = std::max(hi, s.*coefficient.value);
    }
  // With no samples, or all of them zero, the range would have no height and the scale would
  // divide by zero; 0 to 1 is used instead.
  if (hi - lo <= 0) hi = lo + 1;
  // A margin of 8 percent at each end keeps curves off the frame: 0 to 2 becomes -0.16 to 2.16.
  const double pad = 0.08 * (hi - lo);
  const std::vector<double> ticks = svg::niceTicks(lo - pad, hi + pad, 5);
  // The scale widens to take in the outermost ticks, so no grid line falls outside the frame. The
  // low value maps to bottom because SVG's y grows downwards.
  const svg::LinearScale y{std::min(lo - pad, ticks.front()), std::max(hi + pad, ticks.back()),
                           bottom, top};
  const svg::LinearScale x{polarFirst_deg, polarLast_deg, left, right};
  for (const double tick : ticks) {
    doc.line({left, y(tick)}, {right, y(tick)},
             tick == 0 ? "stroke:#999;stroke-width:1" : "stroke:#e4e4e4;stroke-width:1");
    doc.text({left - 7, y(tick) + 4}, svg::label(tick), "font-size:11px;fill:#333", "end");
  }
  // Steps of 30 from -180 to 180 give 13 lines and hit 0 exactly, which gets the darker stroke.
  for (int deg = polarFirst_deg; deg <= polarLast_deg; deg += 30) {
    doc.line({x(deg), top}, {x(deg), bottom},
             deg == 0 ? "stroke:#999;stroke-width:1" : "stroke:#e4e4e4;stroke-width:1");
    // The panels share one angle axis, so its numbers stand under the lowest panel alone.
    if (lastPanel)
      doc.text({x(deg), bottom + 17}, svg::label(deg), "font-size:11px;fill:#333", "middle");
  }
  doc.rect(left, top, right - left, bottom - top, "fill:none;stroke:#555;stroke-width:1");
  const double mid = (top + bottom) / 2;
  // The title is turned about its own anchor point, so it reads upwards and stays centred on the
  // panel's height.
  doc.text({left - 58, mid}, coefficient.title, "font-size:12px;fill:#222", "middle",
           "transform=\"rotate(-90 " + svg::px(left - 58) + " " + svg::px(mid) + ")\"");
  for (std::size_t i = 0; i < airfoils.size(); ++i) {
    std::vector<svg::Point> points;
    for (const PolarSample& s : airfoils[i])
      points.push_back({x(s.aoa_deg), y(s.*coefficient.value)});
    // The group carries the airfoil's index and the coefficient's name, so each curve can be found
    // in the finished SVG.
    doc.raw("<g class=\"series\" data-airfoil=\"" + std::to_string(i) + "\" data-coefficient=\"" +
            coefficient.name + "\">\n");
    doc.polyline(points, "stroke:" + std::string(svg::seriesColour(i)) + ";stroke-width:1.8", 0);
    doc.raw("</g>\n");
  }
}

}  // namespace

// Gives 361 samples, both ends included. It calls the function directly, so a caller with a
// module's function must wrap it in dispatch, as writePolars does.
std::vector<PolarSample> samplePolar(AirfoilCoeffFunc coefficients) {
  std::vector<PolarSample> samples;
  // Counting in whole degrees keeps each angle exact; adding up a step in radians would gather
  // rounding errors. The function itself is handed radians.
  for (int deg = polarFirst_deg; deg <= polarLast_deg; ++deg) {
    PolarSample sample{static_cast<double>(deg)};
    coefficients(deg * radPerDeg, polarMach, polarReynolds, &sample.cl, &sample.cm, &sample.cd);
    samples.push_back(sample);
  }
  return samples;
}

// Writes all rows of one airfoil before the next. Without airfoils the text is the header line
// alone, and with one the airfoil column is left out of header and rows alike.
std::string polarCsv(const std::vector<std::vector<PolarSample>>& airfoils) {
  const bool several = airfoils.size() > 1;
  std::string text = several ? "airfoil,aoa_deg,cl,cm,cd\n" : "aoa_deg,cl,cm,cd\n";
  for (std::size_t i = 0; i < airfoils.size(); ++i)
    for (const PolarSample& s : airfoils[i]) {
      if (several) text += std::to_string(i) + ",";
      text += csvNumber(s.aoa_deg) + "," + coefficientText(s.cl) + "," + coefficientText(s.cm) +
              "," + coefficientText(s.cd) + "\n";
    }
  return text;
}

std::string polarSvg(const std::string& className,
                     const std::vector<std::vector<PolarSample>>& airfoils,
                     const std::vector<std::string>& names) {
  // The parts are 86 for the heading, 3 panels of 210, 2 gaps of 30 and 56 for the axis below: 832
  // in all.
  const double height = polarTop_px + 3 * polarPanel_px + 2 * polarGap_px + 56;
  svg::Document doc(polarWidth_px, height);
  doc.text({polarLeft_px, 30}, className + ": airfoil coefficients against the angle of attack",
           "font-size:18px;font-weight:bold;fill:#111");
  char conditions[160];
  std::snprintf(conditions, sizeof conditions,
                "Sampled every 1\u00b0 from %d\u00b0 to +%d\u00b0 at Mach %.2g, Reynolds number ",
                polarFirst_deg, polarLast_deg, polarMach);
  doc.text({polarLeft_px, 50}, conditions + svg::label(polarReynolds) + ".",
           "font-size:12px;fill:#444");
  double x = polarLeft_px;
  for (std::size_t i = 0; i < airfoils.size(); ++i) {
    const std::string colour(svg::seriesColour(i));
    doc.line({x, 68}, {x + 24, 68}, "stroke:" + colour + ";stroke-width:2.5");
    const std::string name = i < names.size() ? names[i] : "airfoil " + std::to_string(i);
    doc.text({x + 30, 72}, name, "font-size:12px;fill:#222");
    // The width of a name is estimated at 7 pixels per byte, since no font is measured here.
    // "airfoil 0" has 9 bytes, so the next entry starts 30 + 63 + 30 = 123 pixels further right.
    x += 30 + 7.0 * static_cast<double>(name.size()) + 30;
  }
  if (airfoils.empty()) doc.text({polarLeft_px, 72}, "no airfoil", "font-size:12px;fill:#222");
  // Panel tops lie 240 apart, at 86, 326 and 566, so the last one ends at 776 and leaves 56 for
  // the angle numbers and the axis title.
  for (std::size_t p = 0; p < std::size(coefficientsDrawn); ++p)
    drawPolarPanel(doc, coefficientsDrawn[p], airfoils,
                   polarTop_px + static_cast<double>(p) * (polarPanel_px + polarGap_px),
                   p + 1 == std::size(coefficientsDrawn));
  // Centred on the panels and not on the page: (90 + 1100 - 30) / 2 is 580, which is also where 0
  // degrees falls.
  doc.text({(polarLeft_px + polarWidth_px - polarRight_px) / 2, height - 14},
           "angle of attack, degrees", "font-size:12px;fill:#222", "middle");
  return doc.finish();
}

int runInspect(const InspectOptions& options, std::ostream& out, std::ostream& err) {
  return guarded("inspect", err, [&] { return inspect(options, out, err); });
}

}  // namespace sim::cli
