// Records that pass between a module and the host by value or by address.
#pragma once

#include "host/handles.h"
#include "host/platform.h"
#include "host/vector3.h"

// Exhaust or particle stream description. The host copies what it needs when the stream is
// created; the module keeps ownership of the record.
struct PARTICLESTREAMSPEC {
  DWORD flags;
  double srcsize;      // particle size at creation, m
  double srcrate;      // particles created per second
  double v0;           // emission speed, m/s
  double srcspread;    // randomisation of the emission speed
  double lifetime;     // particle lifetime, s
  double growthrate;   // particle growth rate, m/s
  double atmslowdown;  // slow-down rate in atmosphere
  enum LTYPE { EMISSIVE, DIFFUSE } ltype;
  enum LEVELMAP { LVL_FLAT, LVL_LIN, LVL_SQRT, LVL_PLIN, LVL_PSQRT } levelmap;
  double lmin, lmax;  // level range mapped to opacity
  enum ATMSMAP { ATM_FLAT, ATM_PLIN, ATM_PLOG } atmsmap;
  double amin, amax;  // atmospheric density range mapped to opacity
  SURFHANDLE tex;     // particle texture, null for the host's default
};

// One transform of a mesh or of one group of it, requested through a visual. Byte-packed.
#pragma pack(push, 1)
struct MESHGROUP_TRANSFORM {
  union {
    struct {
      VECTOR3 ref;   // point on the rotation axis
      VECTOR3 axis;  // rotation axis
      float angle;   // rotation angle, rad
    } rotparam;
    struct {
      VECTOR3 shift;
    } transparam;
    struct {
      VECTOR3 scale;
    } scaleparam;
  } P;
  int nmesh;  // mesh index within the vessel
  int ngrp;   // group index, -1 for the whole mesh
  enum { TRANSLATE, ROTATE, SCALE } transform;
};
#pragma pack(pop)

// Plane of an airfoil's lift.
enum AIRFOIL_ORIENTATION { LIFT_VERTICAL = 0, LIFT_HORIZONTAL = 1 };

// Airfoil coefficient function: angle of attack (rad), Mach number and Reynolds number in;
// lift, moment and drag coefficients out. The host may call it at any time while the vessel
// exists, so it must not depend on state that the module frees earlier.
typedef void (*AirfoilCoeffFunc)(double aoa, double M, double Re, double* cl, double* cm,
                                 double* cd);

struct HUDPAINTSPEC;  // head-up display description; never used headless
