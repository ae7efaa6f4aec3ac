// Opaque handles that the host hands out and takes back. A module stores them and passes
// them on; it never looks inside one and never frees one. Each is a pointer to a tag type
// that only the host runtime completes.
#pragma once

typedef struct HostObject* OBJHANDLE;               // a vessel (or other simulated object)
typedef struct HostMesh* MESHHANDLE;                // a mesh template, alive for the process
typedef struct HostVisual* VISHANDLE;               // a vessel's visual representation
typedef struct HostAttachment* ATTACHMENTHANDLE;    // an attachment point of a vessel
typedef struct HostThruster* THRUSTER_HANDLE;       // an engine of a vessel
typedef struct HostPropellant* PROPELLANT_HANDLE;   // a propellant tank of a vessel
typedef struct HostAirfoil* AIRFOILHANDLE;          // an airfoil of a vessel
typedef struct HostParticleStream* PSTREAM_HANDLE;  // an exhaust or particle stream
typedef struct HostFile* FILEHANDLE;                // an open scenario or configuration file
typedef struct HostSurface* SURFHANDLE;             // a texture or drawing surface
