/*
 * Checks curves and pcurves by sampling them against the geometry they have to agree with. The
 * edge and candidate checks against faces end in zm_face_surface_distance, which projects a point
 * onto the surface and answers 1.0 when it cannot, so that a failed projection reads as a miss
 * against resabs. The pcurve check first asks zm_pcurve_closure_matches_curve whether both curves
 * close alike, and only then compares positions and directions at equal parameters. Answers are 1
 * or 0, with the largest distance handed back through max_dev where a check has one.
 */
#include "heal/veviruza/geom_bld/curve_check.hpp"

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

using namespace geom_check;

namespace {

// The uv on the coedge's pcurve at edge-curve parameter t, as a projection
// guess: 0 when the coedge has no pcurve, -1 when the pcurve cannot be
// evaluated there.
int pcurve_guess_at(COEDGE* coedge, double t, QOR::par_pos& uv) {
    const pcurve* pc = coedge_pcurve(coedge);
    if (pc == nullptr) {
        return 0;
    }
    // A coedge running against its edge has its pcurve in the negated parameter: edge parameter 2
    // is found at -2.
    const double s = sense_differs(coedge) ? -t : t;
    return eval_pcurve(*pc, s, uv, nullptr) ? 1 : -1;
}

// The distance of P from the coedge's face, with the pcurve's uv at t as
// the guess; 1.0 when that uv cannot be evaluated.
double coedge_face_distance(COEDGE* coedge, FACE* face, double t, const QOR::position& p) {
    QOR::par_pos uv;
    const int guess = pcurve_guess_at(coedge, t, uv);
    // A pcurve that exists but fails here counts as a miss, while a coedge with no pcurve is still
    // projected, just without a guess.
    if (guess < 0) {
        return 1.0;
    }
    return zm_face_surface_distance(face, p, guess > 0 ? &uv : nullptr);
}

// How the edge uses its curve: whether it runs once round it, and the
// period it then has. An edge over part of a periodic curve uses an open
// piece of it, so only an edge that goes all the way round asks its
// pcurves to close.
struct edge_closure {
    bool periodic = false;
    bool closed = false;
    double period = 0.0;
};

// An edge over half a circle comes out neither periodic nor closed, with period 0; one over the
// whole circle comes out both, with the circle's period.
edge_closure closure_as_used(EDGE* edge, const curve& c) {
    const double resabs = QOR::get_resabs();
    const double used = edge->curve_param_range().length();
    edge_closure out;
    out.periodic = c.periodic() && used >= c.param_period() - resabs;
    const QOR::interval whole = c.param_range();
    // A periodic use counts as closed too, so callers that tell the two apart must test periodic
    // first. The bounded test comes before the length is compared.
    out.closed =
        out.periodic || (curve_closed(c) && whole.bounded() && used >= whole.length() - resabs);
    out.period = out.periodic ? c.param_period() : 0.0;
    return out;
}

}  // namespace

double zm_face_surface_distance(FACE* face, const QOR::position& point, const QOR::par_pos* guess) {
    const surface* s = face_surface(face);
    QOR::position foot;
    // The null test must stay first, since the projection dereferences the surface.
    if (s == nullptr || !zm_wrap_surface_point_perp(*s, point, &foot, nullptr, guess, nullptr, 0)) {
        return 1.0;
    }
    return QOR::distance(point, foot);
}

int zm_edge_deviation_from_faces(EDGE* edge, int n, int full, double& max_dev) {
    max_dev = -1.0;
    const curve* c = edge_curve(edge);
    // Leaving on n 0 also keeps the division by n below from being reached.
    if (c == nullptr || n == 0) {
        return 1;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    if (!ntq_get_params_of_edge(edge, t0, t1, 0) || edge->coedge() == nullptr) {
        return 0;
    }
    COEDGE* c1 = edge->coedge();
    COEDGE* c2 = raw_partner_of_first(edge);
    FACE* f1 = get_face_of_coedge(c1);
    FACE* f2 = get_face_of_coedge(c2);
    // One face is enough: an edge with a face on one side only is measured against that one.
    if (f1 == nullptr && f2 == nullptr) {
        return 0;
    }
    const double resabs = QOR::get_resabs();
    int result = 1;
    for (int i = 0; i <= n; ++i) {
        // Both ends are sampled: a range of 0 to 10 with n 4 gives 0, 2.5, 5, 7.5 and 10.
        // Multiplying by i before dividing keeps the arithmetic in doubles.
        const double t = t0 + (t1 - t0) * i / n;
        QOR::position p;
        if (!zm_wrap_curve_eval_position(*c, t, &p)) {
            max_dev = 1.0;
            return 0;
        }
        // Starting below any real distance lets the second face's value stand alone when the first
        // face is missing.
        double d = -1.0;
        if (f1 != nullptr) {
            d = coedge_face_distance(c1, f1, t, p);
        }
        if (f2 != nullptr) {
            d = std::max(d, coedge_face_distance(c2, f2, t, p));
        }
        max_dev = std::max(max_dev, d);
        if (d > resabs) {
            result = 0;
            // With full set the walk goes on after a miss, so max_dev covers the whole edge while
            // the answer stays 0.
            if (full == 0) {
                break;
            }
        }
    }
    return result;
}

int zm_curve_on_edge_faces(const curve& candidate, EDGE* edge, int n) {
    if (n == 0) {
        return 1;
    }
    if (edge == nullptr) {
        return 0;
    }
    const double resabs = QOR::get_resabs();
    const QOR::position ps = zm_get_vertex_position(edge->start());
    const QOR::position pe = zm_get_vertex_position(edge->end());
    const curve* own = edge_curve(edge);
    // With both vertices at one point, an open candidate would give one parameter for both ends
    // and an arc of no length to sample.
    if (QOR::distance(ps, pe) < resabs && own != nullptr &&
        (curve_closed(*own) || own->periodic()) && !curve_closed(candidate) &&
        !candidate.periodic()) {
        return 0;
    }
    double ts = 0.0;
    double te = 0.0;
    if (!zm_wrap_curve_param(candidate, &ts, ps, nullptr) ||
        !zm_wrap_curve_param(candidate, &te, pe, nullptr)) {
        return 0;
    }
    // Two points cut a periodic curve into two arcs, and the edge's middle tells which is meant.
    // With period 6.28, ends 1 and 5 and middle 6, the start moves to 7.28 and the swap gives 5 to
    // 7.28, which holds 6. With a middle of 0.5 the end moves to -1.28 instead, giving -1.28 to 1.
    if (candidate.periodic()) {
        // The arc of the candidate that passes through the edge's middle.
        double u0 = 0.0;
        double u1 = 0.0;
        QOR::position middle;
        double tm = 0.0;
        if (own == nullptr || !ntq_get_params_of_edge(edge, u0, u1, 0) ||
            !zm_wrap_curve_eval_position(*own, 0.5 * (u0 + u1), &middle) ||
            !zm_wrap_curve_param(candidate, &tm, middle, nullptr)) {
            return 0;
        }
        const double period = candidate.param_period();
        if (ts > te) {
            std::swap(ts, te);
        }
        if (ts > tm) {
            te -= period;
        } else if (te < tm) {
            ts += period;
        }
        if (ts > te) {
            std::swap(ts, te);
        }
    }
    if (n < 2) {
        return 1;
    }
    FACE* f1 = first_face(edge);
    FACE* f2 = second_face(edge);
    // The ends are left out because they are only the vertices' parameters; the stretch between
    // them is what is in question.
    for (int i = 1; i < n; ++i) {
        QOR::position q;
        if (!zm_wrap_curve_eval_position(candidate, ts + (te - ts) * i / n, &q)) {
            return 0;
        }
        if (zm_face_surface_distance(f1, q) > resabs) {
            return 0;
        }
        // The second face is asked only when there is a partner, since a missing surface would
        // answer 1.0 and refuse the candidate.
        if (raw_partner_of_first(edge) != nullptr && zm_face_surface_distance(f2, q) > resabs) {
            return 0;
        }
    }
    return 1;
}

int zm_curve_matches_edge(const curve& candidate, EDGE* edge, double dist_tol, double tan_tol,
                          int n, int check_tangent) {
    if (n == 0) {
        return 1;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    const curve* own = edge_curve(edge);
    if (own == nullptr || !ntq_get_params_of_edge(edge, t0, t1, 0)) {
        return 0;
    }
    // Samples are taken on the edge and projected onto the candidate, so a candidate that runs on
    // beyond the edge still matches.
    for (int i = 1; i < n; ++i) {
        QOR::position p;
        QOR::vector d1;
        if (!eval_curve(*own, t0 + (t1 - t0) * i / n, p, &d1)) {
            return 0;
        }
        QOR::position foot;
        QOR::unit_vector tangent;
        if (!zm_wrap_curve_point_perp(candidate, p, &foot, &tangent, nullptr, nullptr, 0)) {
            return 0;
        }
        if (QOR::distance(p, foot) > dist_tol) {
            return 0;
        }
        // For unit vectors the length of the cross product is the sine of the angle between them,
        // so a tan_tol of 0.01 allows about 0.57 degrees. Opposite directions give 0 as well, and
        // a candidate running backwards passes.
        if (check_tangent != 0 && QOR::cross(QOR::normalise(d1), tangent).len() > tan_tol) {
            return 0;
        }
    }
    return 1;
}

int zm_pcurve_closure_matches_curve(COEDGE* coedge, PCURVE* pcurve_entity) {
    EDGE* edge = coedge == nullptr ? nullptr : coedge->edge();
    const curve* c = edge_curve(edge);
    if (c == nullptr || pcurve_entity == nullptr || !pcurve_entity->has_equation() ||
        pcurve_entity->equation().cur() == nullptr) {
        return 0;
    }
    const pcurve& pc = pcurve_entity->equation();
    const bs2_curve_def* b = pc.cur();
    const edge_closure used = closure_as_used(edge, *c);
    bool agrees = true;
    // For an intcurve the pcurve's form sets the demand on the edge, while for an ellipse the
    // edge's use sets the demand on the pcurve. Any other curve type accepts only an open pcurve.
    if (c->type() == curve_type::intcurve) {
        if (bs2_curve_periodic(b)) {
            agrees = used.periodic;
        } else if (bs2_curve_closed(b)) {
            agrees = used.closed;
        } else {
            agrees = bs2_curve_open(b) && !used.closed;
        }
    } else if (c->type() == curve_type::ellipse) {
        if (used.periodic) {
            agrees = bs2_curve_periodic(b);
        } else if (used.closed) {
            agrees = bs2_curve_closed(b);
        } else {
            agrees = bs2_curve_open(b);
        }
    } else {
        agrees = bs2_curve_open(b);
    }
    if (!agrees) {
        return 0;
    }
    // An edge over part of a periodic curve has period 0 here, so its pcurve must report 0 too.
    return std::fabs(used.period - pc.param_period()) <= QOR::get_resabs() ? 1 : 0;
}

int zm_coedge_pcurve_deviation(COEDGE* coedge, int full, double& max_dev) {
    EDGE* edge = coedge == nullptr ? nullptr : coedge->edge();
    const curve* c = edge_curve(edge);
    if (c == nullptr) {
        return 1;
    }
    FACE* face = get_face_of_coedge(coedge);
    const surface* s = face_surface(face);
    PCURVE* pcurve_entity = zm_get_coedge_geometry(coedge);
    if (pcurve_entity == nullptr) {
        return is_spline_surface(s) ? 0 : 1;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    // The closure check also refuses an entity without an equation or bs2 curve, which the use of
    // equation() below relies on.
    if (s == nullptr || !zm_pcurve_closure_matches_curve(coedge, pcurve_entity) ||
        !ntq_get_params_of_edge(edge, t0, t1, 0)) {
        return 0;
    }
    const pcurve& pc = pcurve_entity->equation();
    const bool differs = sense_differs(coedge);
    const double resabs = QOR::get_resabs();
    // Negating the range brings it into the edge's parameter: -5 to -2 becomes 2 to 5.
    const QOR::interval pcurve_range = differs ? -pc.param_range() : pc.param_range();
    if (!c->periodic() && !pcurve_range.contains(edge->curve_param_range(), resabs) &&
        pc.param_period() == 0.0) {
        return 0;
    }
    const bool spline_face = is_spline_surface(s);
    int result = 1;
    // The maximum starts from the caller's value, so it can be carried over several coedges and
    // must be initialised beforehand. It is written back only after the loop, so a failed
    // evaluation midway leaves max_dev as it was.
    double largest = max_dev;
    for (int i = 0; i <= 3; ++i) {
        double t = t0 + (t1 - t0) * i / 3;
        QOR::par_pos uv;
        QOR::par_vec duv;
        if (!eval_pcurve(pc, differs ? -t : t, uv, &duv)) {
            return 0;
        }
        // On an edge from 0 to 10 the end samples move to 0.1 and 9.9. t itself is changed, so
        // that curve and pcurve are still compared at the same parameter.
        if (spline_face && (i == 0 || i == 3) && on_singular_line(*s, uv)) {
            // Off the collapsed line, where the surface has no direction.
            t = t0 + (t1 - t0) * (i == 0 ? 0.01 : 0.99);
            if (!eval_pcurve(pc, differs ? -t : t, uv, &duv)) {
                return 0;
            }
        }
        QOR::position p;
        QOR::vector tangent;
        QOR::position on_surface;
        QOR::vector partials[2];
        if (!eval_curve(*c, t, p, &tangent) || !eval_surface(*s, uv, on_surface, partials)) {
            return 0;
        }
        // The pcurve derivative is taken along the coedge, so the edge's tangent has to be turned
        // the same way before the two are compared.
        if (differs) {
            tangent = -tangent;
        }
        // The chain rule turns the uv derivative into a direction in space. Only a negative
        // product fails, so a vanishing derivative does not count as running the wrong way.
        if (result == 1 && QOR::dot(tangent, partials[0] * duv.du() + partials[1] * duv.dv()) < 0) {
            result = 0;
        }
        const double d = QOR::distance(p, on_surface);
        largest = std::max(largest, d);
        if (d > resabs) {
            result = 0;
        }
        if (result == 0 && full == 0) {
            break;
        }
    }
    max_dev = largest;
    return result;
}
