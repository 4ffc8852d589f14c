#pragma once

namespace QOR {

// The kind of analytic surface a spline face can be simplified to. Distinct
// from the kernel's surface type codes and from the solver's codes.
enum surface_type : int {
    undefined_surface = 0,
    spline_surface = 1,
    cone_surface = 2,  // cylinders included
    sphere_surface = 3,
    torus_surface = 4,
    plane_surface = 5,
};

}  // namespace QOR
