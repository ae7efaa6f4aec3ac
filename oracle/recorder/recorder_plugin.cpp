// The flight recorder: a plug-in of the simulator (Modules/Plugin/nerova_recorder.dll, loaded
// with --plugin=nerova_recorder) that writes each vessel's state as `nerova-sim fly --trace`
// does and the add-on's visible events as `fly --events` does, so that a flight in the
// simulator and one in the host can be laid side by side; and saves the scenario at given
// times. Its settings are in recorder_config.h. A setting it cannot use, or a file it cannot
// write, is an error in the simulator's log and ends the simulator with exit code 3.
//
// The simulator calls the plug-ins' pre-step before the vessels' and its getters then return
// the state at the step's start, `simt`: each row and event is labelled with it, so the last
// row is one step before the end (the state at the end is the one the simulator saves).
#define ORBITER_MODULE
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "oracle/recorder/recorder_config.h"
#include "oracle/recorder/vessel_sample.h"
#include "sdk_headers.h"

namespace {

constexpr int failureExitCode = 3;
constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr std::size_t nameLength = 256;
// The simulator keeps the first 8 characters of an attachment point's id, with no terminator
// after a longer one: read no further.
constexpr std::size_t attachmentIdLength = 8;

oracle::Vec3 arrayOf(const VECTOR3& v) {
  return {v.x, v.y, v.z};
}

std::string attachmentId(const char* id) {
  std::string text;
  for (std::size_t i = 0; id != nullptr && i < attachmentIdLength && id[i] != '\0'; ++i)
    text += id[i];
  return text;
}

std::string objectName(OBJHANDLE object) {
  if (object == nullptr) return {};
  char name[nameLength] = {};
  oapiGetObjectName(object, name, static_cast<int>(nameLength));
  return name;
}

// Ends the simulator after an error the recorder cannot go on from, with the reason in its log.
[[noreturn]] void fail(const std::string& reason) {
  oapiWriteLogError("nerova_recorder: %s", reason.c_str());
  std::fflush(nullptr);
  std::exit(failureExitCode);
}

// The meshes a vessel may show, by the handle of their template: every mesh file under
// Meshes/, loaded into the simulator's global list, which hands out one handle per file. The
// simulator keeps no name for a mesh added from a template, and a freed slot has no template.
class MeshNames {
 public:
  void load() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = "Meshes";
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_regular_file(error) || it->path().extension() != ".msh") continue;
      std::string name = fs::relative(it->path(), folder, error).replace_extension().string();
      for (char& c : name)
        if (c == '/') c = '\\';
      names_[oapiLoadMeshGlobal(name.c_str())] = name;
    }
  }
  std::string nameOf(MESHHANDLE mesh) const {
    if (mesh == nullptr) return {};
    const auto found = names_.find(mesh);
    return found != names_.end() ? found->second : "(unnamed)";
  }

 private:
  std::map<MESHHANDLE, std::string> names_;
};

void readMotion(const VESSEL& vessel, OBJHANDLE planet, oracle::VesselSample& s) {
  VECTOR3 pos{}, vel{}, ground{};
  vessel.GetRelativePos(planet, pos);
  vessel.GetRelativeVel(planet, vel);
  s.pos_planet = arrayOf(pos);
  s.vel_planet = arrayOf(vel);
  s.alt_m = vessel.GetAltitude();
  // Over the ground, in the local horizon: x east, y up, z north.
  vessel.GetGroundspeedVector(FRAME_HORIZON, ground);
  s.v_vert_m_s = ground.y;
  s.v_east_m_s = ground.x;
  s.v_north_m_s = ground.z;
  double lon_rad = 0, lat_rad = 0, r_m = 0;
  vessel.GetEquPos(lon_rad, lat_rad, r_m);
  s.lon_deg = lon_rad * degreesPerRadian;
  s.lat_deg = lat_rad * degreesPerRadian;
  s.airspeed_m_s = vessel.GetAirspeed();
  s.mach = vessel.GetMachNumber();
  s.q_Pa = vessel.GetDynPressure();
  MATRIX3 r{};
  vessel.GetRotationMatrix(r);
  s.att_wxyz = oracle::quaternionOf(
      {oracle::Vec3{r.m11, r.m12, r.m13}, {r.m21, r.m22, r.m23}, {r.m31, r.m32, r.m33}});
  VECTOR3 angvel{};
  vessel.GetAngularVel(angvel);
  s.angvel_vessel = arrayOf(angvel);
  s.mass_kg = vessel.GetMass();
  s.landed = (vessel.GetFlightStatus() & 1) != 0;
  s.groundContact = vessel.GroundContact();
}

void readParts(const VESSEL& vessel, const MeshNames& meshes, oracle::VesselSample& s) {
  for (UINT i = 0; i < vessel.GetMeshCount(); ++i)
    s.meshes.push_back(meshes.nameOf(vessel.GetMeshTemplate(i)));
  for (DWORD i = 0; i < vessel.AttachmentCount(false); ++i) {
    const ATTACHMENTHANDLE point = vessel.GetAttachmentHandle(false, i);
    s.children.push_back({attachmentId(vessel.GetAttachmentId(point)),
                          objectName(vessel.GetAttachmentStatus(point))});
  }
  for (DWORD i = 0; i < vessel.GetThrusterCount(); ++i)
    s.thrusterLevels.push_back(vessel.GetThrusterLevel(vessel.GetThrusterHandleByIndex(i)));
  for (DWORD i = 0; i < vessel.GetPropellantCount(); ++i)
    s.propellant_kg.push_back(vessel.GetPropellantMass(vessel.GetPropellantHandleByIndex(i)));
}

class OutputFile {
 public:
  void open(const std::string& path) {
    path_ = path;
    file_.reset(std::fopen(path.c_str(), "wb"));
    if (!file_) fail("cannot write " + path);
  }
  void write(const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size())
      fail("cannot write " + path_);
  }
  void close() {
    if (file_ && std::fclose(file_.release()) != 0) fail("cannot finish " + path_);
  }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

class FlightRecorder : public oapi::Module {
 public:
  FlightRecorder(HINSTANCE module, oracle::RecorderConfig config, std::string configError)
      : oapi::Module(module), config_(std::move(config)), configError_(std::move(configError)) {}

  void clbkSimulationStart(RenderMode /*mode*/) override {
    if (!configError_.empty()) fail(configError_);
    trace_.open(config_.tracePath);
    events_.open(config_.eventsPath);
    trace_.write(oracle::traceHeader() + '\n');
    meshes_.load();
    for (DWORD i = 0; i < oapiGetVesselCount() && planet_ == nullptr; ++i)
      if (VESSEL* vessel = oapiGetVesselInterface(oapiGetVesselByIndex(i)); vessel != nullptr)
        planet_ = vessel->GetSurfaceRef();
    oapiWriteLogV("nerova_recorder: trace %s every %ld steps, events %s, %zu scenario saves",
                  config_.tracePath.c_str(), config_.every, config_.eventsPath.c_str(),
                  config_.saves.size());
  }

  void clbkPreStep(double simt, double /*simdt*/, double /*mjd*/) override {
    std::map<std::string, oracle::VesselSample> now;
    std::string events;
    for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
      VESSEL* vessel = oapiGetVesselInterface(oapiGetVesselByIndex(i));
      if (vessel == nullptr) continue;
      oracle::VesselSample sample = sampleOf(*vessel);
      const auto before = last_.find(sample.name);
      events += oracle::eventLines(simt, before == last_.end() ? nullptr : &before->second, sample);
      now.emplace(sample.name, std::move(sample));
    }
    events_.write(events);
    if (step_ % config_.every == 0 || !events.empty()) writeRows(simt, now);
    last_ = std::move(now);
    saveDueScenarios(simt);
    ++step_;
  }

  void clbkSimulationEnd() override {
    trace_.close();
    events_.close();
  }

 private:
  // A vessel riding on another may not have a planet of its own yet (a child at the start):
  // positions are then taken against the planet of the vessels before it.
  oracle::VesselSample sampleOf(VESSEL& vessel) {
    if (const OBJHANDLE own = vessel.GetSurfaceRef(); own != nullptr) planet_ = own;
    oracle::VesselSample s;
    s.name = vessel.GetName();
    readMotion(vessel, planet_, s);
    readParts(vessel, meshes_, s);
    return s;
  }

  void writeRows(double simt, const std::map<std::string, oracle::VesselSample>& samples) {
    // In the simulator's own order of the vessels, as the host writes its scenario's order.
    std::string rows;
    for (DWORD i = 0; i < oapiGetVesselCount(); ++i) {
      const auto found = samples.find(objectName(oapiGetVesselByIndex(i)));
      if (found != samples.end()) rows += oracle::traceRow(simt, found->second);
    }
    trace_.write(rows);
  }

  void saveDueScenarios(double simt) {
    while (nextSave_ < config_.saves.size() && config_.saves[nextSave_].t_s <= simt) {
      const oracle::ScenarioSave& save = config_.saves[nextSave_++];
      std::error_code error;
      std::filesystem::create_directories(
          std::filesystem::path("Scenarios") / std::filesystem::path(save.name).parent_path(),
          error);
      const std::string description = "Saved by the flight recorder at " + oracle::csvNumber(simt) +
                                      " s from the flight's start.";
      if (!oapiSaveScenario(save.name.c_str(), description.c_str()))
        fail("cannot save the scenario " + save.name);
      oapiWriteLogV("nerova_recorder: saved Scenarios/%s.scn at %g s", save.name.c_str(), simt);
    }
  }

  oracle::RecorderConfig config_;
  std::string configError_;
  MeshNames meshes_;
  OBJHANDLE planet_ = nullptr;
  OutputFile trace_;
  OutputFile events_;
  std::map<std::string, oracle::VesselSample> last_;
  long step_ = 0;
  std::size_t nextSave_ = 0;
};

}  // namespace

DLLCLBK void InitModule(HINSTANCE module) {
  // Called while the library loads: a bad setting is reported once the simulation starts,
  // where ending the process is safe.
  oracle::RecorderConfig config;
  std::string configError;
  try {
    config = oracle::readConfig(oracle::environmentValue);
  } catch (const oracle::ConfigError& error) {
    configError = error.what();
  }
  oapiRegisterModule(new FlightRecorder(module, std::move(config), std::move(configError)));
}

DLLCLBK void ExitModule(HINSTANCE /*module*/) {}
