#pragma once
// A pcurve's distance from its edge measured independently of the entity
// checker and of the fit that made it: at many evenly spaced parameters, so
// that no pattern of samples can fall on the points a fit passed through.

#include <algorithm>

#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace exchange_test {

// How far the coedge's pcurve, through its face's surface, lies from its
// edge at equal parameters, at `samples` evenly spaced parameters; -1 for a
// coedge without the geometry to compare.
inline double dense_pcurve_deviation(const COEDGE* c, int samples) {
    const EDGE* e = c->edge();
    const FACE* f = c->loop() != nullptr ? c->loop()->face() : nullptr;
    if (c->geometry() == nullptr || !c->geometry()->has_equation() || e->geometry() == nullptr ||
        !e->geometry()->has_equation() || f == nullptr || f->geometry() == nullptr ||
        !f->geometry()->has_equation()) {
        return -1.0;
    }
    const surface& s = f->geometry()->equation();
    const pcurve& pc = c->geometry()->equation();
    const QOR::interval r = c->param_range();
    double worst = 0.0;
    for (int k = 0; k <= samples; ++k) {
        const double t = r.start_pt() + r.length() * k / samples;
        QOR::position on_surface;
        s.eval(pc.eval_position(t), on_surface);
        const QOR::position on_edge = edge_param_pos(e, c->sense() == REVERSED ? -t : t);
        worst = std::max(worst, (on_surface - on_edge).len());
    }
    return worst;
}

}  // namespace exchange_test
