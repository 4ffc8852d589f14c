#pragma once
// Small pieces of geometry for the topology-cleaning tests.

#include "platform/base/interval.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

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

}  // namespace topclean_test
