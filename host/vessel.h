// The vessel interface of the host: VESSEL, through which a module describes and commands its
// vessel, and VESSEL2, which adds the callbacks through which the host drives the module.
//
// Ownership: a module allocates its vessel object in ovcInit and frees it in ovcExit; the host
// holds the VESSEL pointer in between and never frees it. Every handle that an operation
// returns belongs to the host and lives as long as the vessel (meshes: as long as the
// process). All callbacks run on the host's simulation thread, one at a time.
#pragma once

#include "host/handles.h"
#include "host/platform.h"
#include "host/records.h"
#include "host/vector3.h"

// The host's side of one vessel. No virtual function and no destructor: the module destroys its
// object through its own class. Every operation acts on the vessel named by the handle that
// was given to the constructor.
class HOST_API VESSEL {
 public:
  // hVessel is the handle that the host passed to ovcInit; fmodel its flight-model level.
  VESSEL(OBJHANDLE hVessel, int fmodel = 1);

  OBJHANDLE GetHandle() const;
  int Version() const;  // 0 for VESSEL, 1 for VESSEL2

  // Physical description, normally given in clbkSetClassCaps.
  void SetSize(double size) const;
  void SetEmptyMass(double m) const;
  void SetCrossSections(const VECTOR3& cs) const;  // m^2 along x, y, z
  void SetPMI(const VECTOR3& pmi) const;           // inertia divided by mass, m^2
  void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
  void SetRotDrag(const VECTOR3& rd) const;
  void SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const;
  void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const;

  // Objects of the vessel. The host keeps every argument; id is copied.
  ATTACHMENTHANDLE CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                    const VECTOR3& rot, const char* id, bool loose = false) const;
  PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0,
                                             double efficiency = 1.0) const;
  THRUSTER_HANDLE CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                 PROPELLANT_HANDLE hp = nullptr, double isp0 = 0.0,
                                 double isp_ref = 0.0, double p_ref = 101.4e3) const;
  // The host copies *pss; null takes the host's default stream.
  PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th,
                                  const PARTICLESTREAMSPEC* pss = nullptr) const;
  // cf is called by the host whenever it needs the airfoil's coefficients.
  AIRFOILHANDLE CreateAirfoil2(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFunc cf,
                               double c, double S, double A) const;
  // The host keeps the address `drag` and reads *drag afresh whenever it computes the element's
  // force, for the vessel's whole life: the module must keep the double at that address.
  void CreateVariableDragElement(const double* drag, double factor, const VECTOR3& ref) const;

  // Meshes. AddMesh takes the first free slot and returns its index; a null handle (a mesh the
  // host could not load) takes a slot too, which shows nothing. DelMesh frees a slot.
  UINT AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs = nullptr) const;
  UINT AddMesh(const char* meshname, const VECTOR3* ofs = nullptr) const;
  bool DelMesh(UINT idx, bool retain_anim = false) const;
  // Acts only on an existing mesh of this vessel shown through vis; false otherwise.
  bool MeshgroupTransform(VISHANDLE vis, const MESHGROUP_TRANSFORM& mt) const;

  // Flight state and commands.
  double GetAltitude() const;    // m above the planet's mean radius
  double GetMachNumber() const;  // airspeed over the local speed of sound
  void SetThrusterLevel(THRUSTER_HANDLE th, double level) const;
  bool DetachChild(ATTACHMENTHANDLE attachment, double vel = 0.0) const;

  // The host's default scenario line parser: reads the host's own state lines into *status.
  void ParseScenarioLineEx(char* line, void* status) const;

 protected:
  OBJHANDLE hVessel_;
  int flightModel_;
  int version_;
};

// Adds the callbacks. Slot order is part of the binary contract with the host: never reorder.
class HOST_API VESSEL2 : public VESSEL {
 public:
  VESSEL2(OBJHANDLE hVessel, int fmodel = 1);

  // Once, right after ovcInit, before any state is loaded. cfg is the class's configuration
  // file; the host owns it and closes it after the call.
  virtual void clbkSetClassCaps(FILEHANDLE cfg);
  // Whenever the host writes a scenario, inside the vessel's block. The default writes the
  // host's own state lines; an override calls it first. The host owns scn.
  virtual void clbkSaveState(FILEHANDLE scn);
  // Once for a vessel that comes from a scenario, after clbkSetClassCaps and before the first
  // step. Read lines with oapiReadScenario_nextline; each line is valid until the next call.
  // status is the host's record, handed on unchanged to ParseScenarioLineEx. The default hands
  // every line to ParseScenarioLineEx.
  virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);
  // When the host sets the vessel's state from a status record it owns. Default: nothing.
  virtual void clbkSetStateEx(const void* status);
  // Once, after every vessel of the scenario exists (after clbkLoadStateEx for a vessel from a
  // scenario, after clbkSetClassCaps for one created without), and before the host integrates
  // the first step. The vessel's flight readouts (altitude, Mach number) are current. The host
  // integrates each step before it calls clbkPostStep, so this is where a module gives the
  // host the values that must hold during the first step, such as its drag-element fields.
  // Default: nothing.
  virtual void clbkPostCreation();
  virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
  // Every step, before the forces and the state update: simt and mjd at the step's start.
  virtual void clbkPreStep(double simt, double simdt, double mjd);
  // Every step, after the state update: simt and mjd at the step's end, simdt its length.
  virtual void clbkPostStep(double simt, double simdt, double mjd);
  virtual bool clbkPlaybackEvent(double simt, double event_t, const char* event_type,
                                 const char* event);
  // When a visual of the vessel is made. vis belongs to the host and is valid until
  // clbkVisualDestroyed names it. refcount counts the visual's users.
  virtual void clbkVisualCreated(VISHANDLE vis, int refcount);
  // When a visual is dropped. vis is invalid after the call.
  virtual void clbkVisualDestroyed(VISHANDLE vis, int refcount);
  virtual void clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC);
  virtual void clbkRCSMode(int mode);
  virtual void clbkADCtrlMode(DWORD mode);
  virtual void clbkHUDMode(int mode);
  virtual void clbkMFDMode(int mfd, int mode);
  virtual void clbkNavMode(int mode, bool active);
  virtual void clbkDockEvent(int dock, OBJHANDLE mate);
  virtual void clbkAnimate(double simt);
  // Every frame with the keyboard state: one byte per key code, held while bit 0x80 is set.
  // kstate belongs to the host. Return non-zero to keep the host from acting on the keys.
  // Default: 0.
  virtual int clbkConsumeDirectKey(char* kstate);
  // On each key press (down true) and release (down false). Return non-zero when the module
  // consumed the event. Default: 0.
  virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);
  virtual bool clbkLoadGenericCockpit();
  virtual bool clbkLoadPanel(int id);
  virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my);
  virtual bool clbkPanelRedrawEvent(int id, int event, SURFHANDLE surf);
  virtual bool clbkLoadVC(int id);
  virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& p);
  virtual bool clbkVCRedrawEvent(int id, int event, SURFHANDLE surf);
};
