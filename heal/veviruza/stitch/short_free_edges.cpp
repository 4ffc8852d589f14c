#include "heal/veviruza/stitch/short_free_edges.hpp"

#include <algorithm>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr double quarter_turn = 0.7853981633974483;

// The direction of the edge's curve at p, as the coedge runs: negated when
// exactly one of the edge's and the coedge's senses is reversed.
QOR::vector coedge_direction(EDGE* edge, const curve& c, const QOR::position& p) {
    const QOR::vector d = c.point_direction(p);
    const bool edge_reversed = zm_get_edge_sense(edge) == REVERSED;
    const bool coedge_reversed =
        edge->coedge() != nullptr && zm_get_coedge_sense(edge->coedge()) == REVERSED;
    return edge_reversed != coedge_reversed ? -d : d;
}

// A copy of the curve reaching over `reach`: an intcurve is extended; lines
// and ellipses already reach everywhere along themselves. Null on failure.
std::unique_ptr<curve> extended_copy(const curve& c, const QOR::interval& reach) {
    if (c.type() != curve_type::intcurve) {
        return std::unique_ptr<curve>(c.make_copy());
    }
    curve* copy = nullptr;
    const int ok = zm_wrap_extend_intcurve(static_cast<const intcurve&>(c), copy, reach);
    std::unique_ptr<curve> owned(copy);
    return ok != 0 ? std::move(owned) : nullptr;
}

}  // namespace

int zm_is_short_free_edge(EDGE* edge, const ntq_stitch_options* options) {
    const double current = options == nullptr ? 0.0 : options->current_tol;
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    double limit = a != nullptr ? a->box_tol() : current;
    if (current > 0.0 && (limit > current || limit < 0.0)) {
        limit = current;
    }
    const double length = a != nullptr ? a->get_len() : zm_edge_length(edge);
    return length >= 0.0 && length <= limit ? 1 : 0;
}

int zm_is_short_edge_mergeable(EDGE* edge, const ntq_stitch_options* options) {
    COEDGE* c = edge == nullptr ? nullptr : edge->coedge();
    if (c == nullptr) {
        return 0;
    }
    for (COEDGE* neighbour : {c->next(), c->previous()}) {
        if (neighbour != nullptr &&
            zm_short_edge_continues_neighbour(edge, neighbour->edge(), options) != 0) {
            return 1;
        }
    }
    return 0;
}

int zm_short_edge_continues_neighbour(EDGE* e1, EDGE* e2, const ntq_stitch_options* options) {
    if (e1 == nullptr || e2 == nullptr || e1 == e2) {
        return 0;
    }
    EDGE* s = nullptr;
    EDGE* o = nullptr;
    if (zm_is_short_free_edge(e1, options) != 0) {
        s = e1;
        o = e2;
    } else if (zm_is_short_free_edge(e2, options) != 0) {
        s = e2;
        o = e1;
    } else {
        return 0;
    }
    COEDGE* c = s->coedge();
    if (c == nullptr) {
        return 0;
    }
    const bool o_is_next = c->next() != nullptr && c->next()->edge() == o;
    const bool o_is_previous = !o_is_next && c->previous() != nullptr && c->previous()->edge() == o;
    if (!o_is_next && !o_is_previous) {
        return 0;
    }
    CURVE* sc = zm_get_edge_geometry(s);
    CURVE* oc = zm_get_edge_geometry(o);
    if (sc == nullptr || oc == nullptr || !sc->has_equation() || !oc->has_equation()) {
        return 0;
    }
    const QOR::position q = zm_get_vertex_position(o_is_next ? c->end() : c->start());
    if ((zm_get_vertex_position(c->start()) - zm_get_vertex_position(c->end())).len() <
        QOR::get_resabs()) {
        return 0;
    }
    const double diagonal = options == nullptr ? -1.0 : options->box_diagonal;
    const double dist = diagonal < 0.0 ? 0.01 : std::max(1e-4 * diagonal, QOR::get_resabs());
    // The edges' own ranges: a line's curve range is unbounded.
    const QOR::interval s_range = s->curve_param_range();
    const QOR::interval o_range = o->curve_param_range();
    const double widen = o_range.length() + s_range.length();
    const std::unique_ptr<curve> extended =
        extended_copy(oc->equation(), {o_range.start_pt() - widen, o_range.end_pt() + widen});
    if (extended == nullptr) {
        return 0;
    }
    const QOR::unit_vector t = sc->equation().point_direction(q);
    const QOR::unit_vector u = extended->point_direction(q);
    if (QOR::cross(t, u).len() > quarter_turn) {
        return 0;
    }
    if (QOR::dot(coedge_direction(s, sc->equation(), q), coedge_direction(o, *extended, q)) <=
        0.0) {
        return 0;
    }
    const double tan = o_is_next ? (options == nullptr ? 0.0 : options->tang_tol) : 4.0;
    const int samples = o_is_next ? 4 : 10;
    return zm_curve_matches_edge(*extended, s, dist, tan, samples, 1);
}
