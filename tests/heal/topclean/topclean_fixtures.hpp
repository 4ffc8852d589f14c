#pragma once
// Small pieces of geometry for the topology-cleaning tests.

#include <cmath>
#include <utility>

#include "platform/base/interval.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace topclean_test {

// Gives the coedge a pcurve on the surface: the straight parameter line
// between its ends, over the coedge's own parameter range.
inline void give_pcurve(COEDGE* coedge, const surface& s) {
    bs2_curve line =
        bs2_curve_make_line(s.param(coedge->start_pos()), s.param(coedge->end_pos()), 1e-9);
    const QOR::interval range = coedge->param_range();
    bs2_curve_reparam(line, range.start_pt(), range.end_pt());
    coedge->set_geometry(new PCURVE(pcurve(line, 0.0, s)));
}

// A straight edge from (0, 0, -1) to (2, 0, -1) between a face on a unit
// cylinder parallel to the x axis and a face on a plane through the line,
// tilted from the cylinder's tangent plane by `tilt`; each face's loop
// holds just its coedge, which has a pcurve. The cylinder's axis runs
// through (0, 0, lift), so a lift moves it off the edge and off tangency.
inline BODY* cylinder_and_plane(double tilt, double lift = 0.0) {
    auto* edge = new EDGE(new VERTEX(new APOINT(0, 0, -1)), new VERTEX(new APOINT(2, 0, -1)),
                          new STRAIGHT({0, 0, -1}, {1, 0, 0}));
    auto* on_cylinder = new COEDGE(edge, FORWARD, nullptr, nullptr);
    auto* on_plane = new COEDGE(edge, REVERSED, nullptr, nullptr);
    SURFACE* cylinder = new CONE({0, 0, lift}, {1, 0, 0}, {0, 0, -1}, 1.0, 0.0, 1.0);
    SURFACE* plane = new PLANE({0, 0, -1}, {0, std::sin(tilt), -std::cos(tilt)});
    FACE* faces = nullptr;
    for (auto [coedge, surface] : {std::pair{on_plane, plane}, std::pair{on_cylinder, cylinder}}) {
        coedge->set_next(coedge);
        coedge->set_previous(coedge);
        give_pcurve(coedge, surface->equation());
        faces = new FACE(new LOOP(coedge), faces, surface);
    }
    return kernel_test::body_of_shell(new SHELL(faces));
}

}  // namespace topclean_test
