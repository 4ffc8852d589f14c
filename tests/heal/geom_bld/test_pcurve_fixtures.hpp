#pragma once
// Spline faces and the pcurve measure shared by the pcurve and trim tests.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/construct/faces_from_geometry.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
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

// Gives every coedge of the body a pcurve that runs on along its parameter
// line for half its length past each end (coedges without one stay so): in
// the coedge's parameter when `in_step`, else over [0, 1].
inline void lengthen_pcurves(BODY* body, bool in_step = true) {
    ENTITY_LIST coedges;
    get_coedges(body, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        if (c->geometry() == nullptr) {
            continue;
        }
        const pcurve& p = c->geometry()->equation();
        const QOR::interval r = c->param_range();
        const QOR::interval longer(r.low() - r.length() / 2.0, r.high() + r.length() / 2.0);
        const QOR::par_pos from = p.eval_position(r.low());
        const QOR::par_pos to = p.eval_position(r.high());
        const QOR::par_vec d = to - from;
        const QOR::par_pos before(from.u() - d.du() / 2.0, from.v() - d.dv() / 2.0);
        const QOR::par_pos after(to.u() + d.du() / 2.0, to.v() + d.dv() / 2.0);
        bs2_curve_owner line(bs2_curve_make_line(before, after, 0.0));
        if (in_step) {
            bs2_curve_reparam(line.get(), longer.low(), longer.high());
        }
        pcurve lengthened(line.get(), 0.0, *p.surf());
        line.release();
        c->set_geometry(new PCURVE(lengthened));
    }
}

}  // namespace pcurve_test
