#pragma once
// Spline faces and the pcurve measure shared by the pcurve and trim tests.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace pcurve_test {

// A sheet of one double-sided face on the spline over the box (its whole
// range without one), bounded by parameter-line intcurves with pcurves.
inline BODY* spline_sheet(bs3_surface bs, const QOR::par_box* box = nullptr) {
    const spline s(bs);
    FACE* face = make_face_spline(s, nullptr, box);
    if (face == nullptr) {
        return nullptr;
    }
    face->set_sides(DOUBLE_SIDED);
    return kernel_test::body_of_shell(new SHELL(face));
}

// The largest distance, at `samples` + 1 equal steps of the coedge's range,
// between the pcurve's point and the edge curve's point at the same
// parameter (negated for a reversed coedge); -1 without a pcurve.
inline double pcurve_deviation(COEDGE* coedge, int samples = 16) {
    const PCURVE* pc = coedge->geometry();
    if (pc == nullptr) {
        return -1.0;
    }
    const QOR::interval range = coedge->param_range();
    double worst = 0.0;
    for (int i = 0; i <= samples; ++i) {
        const double t = range.interpolate(static_cast<double>(i) / samples);
        const double on_edge = coedge->sense() == REVERSED ? -t : t;
        worst = std::max(
            worst, (pc->equation().eval_3d(t) - edge_param_pos(coedge->edge(), on_edge)).len());
    }
    return worst;
}

}  // namespace pcurve_test
