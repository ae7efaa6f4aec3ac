// The capsule's tabulated aerodynamics: the breakpoints of the angle of attack and the lift,
// moment and drag coefficients at each. Lift and moment are odd in the angle, drag is even.
#pragma once

namespace capsule {

inline constexpr int breakpointCount = 11;
inline constexpr int segmentCount = breakpointCount - 1;

// Angle of attack at each breakpoint, degrees, and the coefficients there.
inline constexpr double breakpoint_deg[breakpointCount] = {-180, -160, -150, -120, -90, 0,
                                                           90,   120,  150,  160,  180};
inline constexpr double liftTable[breakpointCount] = {0, -0.21, -0.3, -0.15, 0, 0,
                                                      0, 0.15,  0.3,  0.21,  0};
inline constexpr double momentTable[breakpointCount] = {0,      0.004,  0.006,  0.012,  0.015, 0,
                                                        -0.015, -0.012, -0.006, -0.004, 0};
inline constexpr double dragTable[breakpointCount] = {1.6,  1.4, 1.0, 0.6, 0.75, 0,
                                                      0.75, 0.6, 1.0, 1.4, 1.6};

}  // namespace capsule
