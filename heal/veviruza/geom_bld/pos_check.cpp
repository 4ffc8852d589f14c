/*
 * Answers position questions by finding a point's parameter or its foot on a curve or surface and
 * comparing the result with a tolerance. The range tests work in parameter space and bring the
 * edge's ends and the point onto one turn of a periodic curve before comparing them. The list
 * tests share one loop that takes the foot finder as an argument, so they differ in how missing
 * geometry counts and in the starting maximum.
 */
#include "heal/veviruza/geom_bld/pos_check.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

using namespace geom_check;

namespace {

// The strict test of a point's parameter against an edge's vertex
// parameters on curve c, with the range taken across the seam when the
// edge wraps it.
int within_vertex_params(EDGE* edge, const QOR::position& point, const curve& c) {
    double ts = 0.0;
    double te = 0.0;
    double tp = 0.0;
    if (!zm_wrap_curve_param(c, &ts, zm_get_vertex_position(edge->start()), nullptr) ||
        !zm_wrap_curve_param(c, &te, zm_get_vertex_position(edge->end()), nullptr) ||
        !zm_wrap_curve_param(c, &tp, point, nullptr)) {
        return 0;
    }
    const double length = c.param_range().length();
    const bool reversed = zm_get_edge_sense(edge) == REVERSED;
    // Negating all three makes the parameter grow from the start vertex to the end vertex for a
    // reversed edge too.
    if (reversed) {
        ts = -ts;
        te = -te;
        tp = -tp;
    }
    // An end at or below the start means that the edge crosses the seam or is closed. Forward with
    // length 10, start 8 and end 2 become 8 to 12, and a point at 1 is moved to 11 and lies
    // inside.
    if (te <= ts) {
        if (reversed) {
            // Here the start moves down instead of the end moving up. Start 2 and end 8 are -2 and
            // -8 by now, the range becomes -12 to -8, and a point at 1 goes from -1 to -11.
            if (tp > te) {
                tp -= length;
            }
            ts -= length;
        } else {
            if (tp < ts) {
                tp += length;
            }
            te += length;
        }
    }
    return te > ts && ts < tp && tp < te ? 1 : 0;
}

// The largest distance m from the point to the feet that `foot_of` finds
// on each entry of the list, as the position checks measure it: 1 when m
// is within resabs, 0 when not, foot_failed when a foot could not be found.
constexpr int foot_failed = -1;

// The caller sets m to the value that an empty list should report, and an empty list then answers
// 1. After foot_failed m holds what was met before the failure, so it must not be used.
template <class FootOf>
int largest_foot_distance(const QOR::position& point, ENTITY_LIST& list, int full, double& m,
                          FootOf foot_of) {
    const double resabs = QOR::get_resabs();
    int index = 0;
    for (ENTITY* e = list.next_from(index); e != nullptr; e = list.next_from(++index)) {
        double d = 0.0;
        if (!foot_of(e, point, d)) {
            return foot_failed;
        }
        m = std::max(m, d);
        // Without full one entry too far settles the answer, so m is then only a lower bound of
        // the largest distance.
        if (d > resabs && full == 0) {
            break;
        }
    }
    return m <= resabs ? 1 : 0;
}

// The distance to the foot on a surface value; false when it cannot be
// found.
bool surface_foot_distance(const surface* s, const QOR::position& point, double& d) {
    QOR::position foot;
    if (s == nullptr ||
        !zm_wrap_surface_point_perp(*s, point, &foot, nullptr, nullptr, nullptr, 0)) {
        return false;
    }
    d = QOR::distance(point, foot);
    return true;
}

// An edge without curve is on it at distance 0.
bool edge_curve_foot_distance(ENTITY* e, const QOR::position& point, double& d) {
    const curve* c = is_EDGE(e) ? edge_curve(static_cast<EDGE*>(e)) : nullptr;
    d = 0.0;
    QOR::position foot;
    if (c == nullptr) {
        return true;
    }
    if (!zm_wrap_curve_point_perp(*c, point, &foot, nullptr, nullptr, nullptr, 0)) {
        return false;
    }
    d = QOR::distance(point, foot);
    return true;
}

// An entity that is not a face, or a face without surface, becomes a null surface and so a
// failure, where an edge without curve counts as distance 0.
bool face_foot_distance(ENTITY* e, const QOR::position& point, double& d) {
    return surface_foot_distance(is_FACE(e) ? face_surface(static_cast<FACE*>(e)) : nullptr, point,
                                 d);
}

bool surface_entity_foot_distance(ENTITY* e, const QOR::position& point, double& d) {
    auto* s = is_SURFACE(e) ? static_cast<SURFACE*>(e) : nullptr;
    return surface_foot_distance(s != nullptr && s->has_equation() ? &s->equation() : nullptr,
                                 point, d);
}

}  // namespace

int zm_pos_inside_intcurve_range(const curve& c, const QOR::position& point) {
    if (c.type() != curve_type::intcurve) {
        return 1;
    }
    const bs3_curve_def* bs = static_cast<const intcurve&>(c).cur();
    if (bs == nullptr) {
        return 0;
    }
    // A closed spline has no end for the point to lie beyond, so no inversion is made.
    if (bs3_curve_closed(bs)) {
        return 1;
    }
    double t = 0.0;
    if (!zm_wrap_bs3_curve_invert(&t, point, 0.001, bs)) {
        return 0;
    }
    // The range is narrowed by resmch at both ends, so a point at an end of the spline counts as
    // outside.
    const QOR::interval range = bs3_curve_range(bs);
    const double resmch = QOR::get_resmch();
    return range.low() + resmch < t && t < range.high() - resmch ? 1 : 0;
}

int zm_pos_within_edge(EDGE* edge, const QOR::position& point) {
    const curve* c = edge_curve(edge);
    return c == nullptr ? 0 : within_vertex_params(edge, point, *c);
}

// The range comes from the edge and the point's parameter from c, so c has to be parametrised like
// the edge's own curve for the comparison to hold.
int zm_pos_within_edge_on_curve(EDGE* edge, const QOR::position& point, const curve& c,
                                const double* guess) {
    if (edge == nullptr) {
        return 0;
    }
    // Below this version the strict vertex test answers, without a tolerance and without using
    // guess.
    if (version_below(bv::v2130000)) {
        return within_vertex_params(edge, point, c);
    }
    const double resmch = QOR::get_resmch();
    const QOR::interval range = edge->curve_param_range();
    if (range.empty()) {
        return 0;
    }
    double ts = range.start_pt();
    double te = range.end_pt();
    double tp = 0.0;
    // An edge shrunk to one parameter must be handled before the periodic branch, which would
    // widen its equal ends to a full period.
    if (std::fabs(ts - te) <= resmch) {
        if (!zm_wrap_curve_param(c, &tp, point, nullptr)) {
            return 0;
        }
        return std::fabs(ts - tp) <= resmch ? 1 : 0;
    }
    if (c.periodic()) {
        const double period = c.param_period();
        if (std::fabs(te - ts) + QOR::get_resnor() > period) {
            return 1;
        }
        if (!zm_wrap_curve_param(c, &tp, point, guess)) {
            return 0;
        }
        const QOR::interval own = c.param_range();
        // All three parameters are brought onto the turn that begins at the start. On a curve over
        // 0 to 10, an edge from 8 to 12 and a point at 1 compare as 8, 12 and 11.
        ts = first_branch_from(ts, own.low(), period);
        if (std::fabs(own.high() - ts) <= resmch) {
            ts = own.low();
        }
        tp = first_branch_from(tp, ts, period);
        te = first_branch_from(te, ts, period);
        // Equal ends were answered above, so ends that fall together here lie about a period apart
        // and stand for a full turn, not a point.
        if (std::fabs(te - ts) <= resmch) {
            te = ts + period;
        }
    } else if (!zm_wrap_curve_param(c, &tp, point, guess)) {
        return 0;
    }
    return ts - resmch <= tp && tp <= te + resmch ? 1 : 0;
}

int zm_pos_on_all_edge_curves(const QOR::position& point, ENTITY_LIST& edges, int full,
                              double* max) {
    double m = -1.0;
    const int result = largest_foot_distance(point, edges, full, m, edge_curve_foot_distance);
    if (result == foot_failed) {
        return 0;
    }
    if (max != nullptr) {
        *max = m;
    }
    return result;
}

int zm_pos_on_all_face_surfaces(const QOR::position& point, ENTITY_LIST& faces, int full,
                                double& max) {
    double m = 0.0;
    const int result = largest_foot_distance(point, faces, full, m, face_foot_distance);
    // Unlike the edge version, max is written on failure too, so a caller never reads an old
    // value.
    max = result == foot_failed ? -1.0 : m;
    return result == foot_failed ? 0 : result;
}

int zm_pos_on_all_surfaces(const QOR::position& point, ENTITY_LIST& surfaces, int full) {
    double m = 0.0;
    return largest_foot_distance(point, surfaces, full, m, surface_entity_foot_distance) == 1 ? 1
                                                                                              : 0;
}
