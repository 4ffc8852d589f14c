/*
 * Turns a box of a spline surface's parameters into a face with one loop of four sides. Three
 * passes go round the box in loop order: the first obtains and checks the lines, the second makes
 * the vertices, the third makes edges, coedges and pcurves; the face sense is settled last. The
 * checks that return null all come before the first entity is created, so a refusal leaves nothing
 * to clean up. Each side keeps its data in its line's own rising direction, and sides 2 and 3 run
 * backwards only through their coedges.
 */
#include "platform/construct/faces_from_geometry.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

bool bounded(const QOR::interval& r) {
    return !r.empty() && std::isfinite(r.start_pt()) && std::isfinite(r.end_pt()) &&
           r.length() > 0.0;
}

// One side of the box: its line, its parameter range along the line and
// its ends in uv, in the line's own direction.
struct side {
    std::unique_ptr<curve> line;
    QOR::interval range;
    QOR::par_pos from;
    QOR::par_pos to;
};

// Whether the side's line stays within tol of its start (a pole).
bool edge_length_below(const side& s, double tol) {
    const QOR::position start = s.line->eval_position(s.range.start_pt());
    // Samples are taken along the line and not just at its end, since a closed line also returns
    // to its start. Halfway round a circle the distance is a full diameter, which tells it from a
    // pole.
    for (int i = 1; i <= 8; ++i) {
        const double t = s.range.start_pt() + s.range.length() * i / 8;
        if ((s.line->eval_position(t) - start).len() > tol) {
            return false;
        }
    }
    return true;
}

PCURVE* straight_pcurve(const side& s, const surface& on, bool reversed) {
    const QOR::par_pos points[2] = {reversed ? s.to : s.from, reversed ? s.from : s.to};
    // A reversed coedge runs over the negated range. For a side over [2, 5] the pcurve goes from
    // -5 at `to` to -2 at `from`, so parameter t on the edge matches -t on the pcurve. The doubled
    // end knots make the degree 1 curve start and end exactly on its two points.
    const double a = reversed ? -s.range.end_pt() : s.range.start_pt();
    const double b = reversed ? -s.range.start_pt() : s.range.end_pt();
    const double knots[4] = {a, a, b, b};
    return new PCURVE(
        pcurve(bs2_curve_from_ctrlpts(1, false, 0, 0, 2, points, nullptr, 0.0, 4, knots), 0.0, on));
}

}  // namespace

FACE* make_face_spline(const spline& s, const intcurve* const* boundary, const QOR::par_box* box,
                       double tol) {
    const QOR::par_box uv = box != nullptr ? *box : s.param_range();
    const QOR::interval u = uv.u_range();
    const QOR::interval v = uv.v_range();
    if (!bounded(u) || !bounded(v)) {
        return nullptr;
    }
    // Zero or a negative tolerance, the default -1 included, selects resabs.
    const double close = tol > 0.0 ? tol : QOR::get_resabs();
    // Sides in loop order about Su x Sv: v low (u rising), u high (v
    // rising), v high and u low (run backwards by their coedges).
    std::array<side, 4> sides;
    // Maps loop order to the caller's order of both u lines, then both v lines. Side 1, at u high,
    // therefore reads boundary[3].
    const int line_index[4] = {0, 3, 1, 2};
    for (int k = 0; k < 4; ++k) {
        const bool u_line = k == 0 || k == 2;
        const double at = k == 0   ? v.start_pt()
                          : k == 1 ? u.end_pt()
                          : k == 2 ? v.end_pt()
                                   : u.start_pt();
        side& sd = sides[static_cast<std::size_t>(k)];
        // A null entry in the array falls back to the surface's own parameter line, so a caller
        // may supply only some of the four.
        if (boundary != nullptr && boundary[line_index[k]] != nullptr) {
            sd.line.reset(boundary[line_index[k]]->make_copy());
        } else {
            sd.line.reset(u_line ? s.u_param_line(at) : s.v_param_line(at));
        }
        sd.range = u_line ? u : v;
        sd.from = u_line ? QOR::par_pos(u.start_pt(), at) : QOR::par_pos(at, v.start_pt());
        sd.to = u_line ? QOR::par_pos(u.end_pt(), at) : QOR::par_pos(at, v.end_pt());
        QOR::position corner_from;
        QOR::position corner_to;
        s.eval(sd.from, corner_from);
        s.eval(sd.to, corner_to);
        // The line is evaluated at the ends of the box's range, so a supplied line must be
        // parametrised by the same u or v and run in its rising direction. One with separate ends
        // that runs the other way is refused.
        if ((sd.line->eval_position(sd.range.start_pt()) - corner_from).len() > close ||
            (sd.line->eval_position(sd.range.end_pt()) - corner_to).len() > close) {
            return nullptr;
        }
    }
    auto* surface_entity = new SPLINE(s);
    // The pcurves are built on the new entity's surface and not on the caller's spline.
    const surface& on = surface_entity->equation();
    // Corners in loop order; corners that coincide share a vertex.
    std::array<VERTEX*, 4> corners{};
    for (int k = 0; k < 4; ++k) {
        const side& sd = sides[static_cast<std::size_t>(k)];
        // Over the unit box the corners come out as (0,0), (1,0), (1,1) and (0,1).
        const QOR::par_pos start = k < 2 ? sd.from : sd.to;
        QOR::position p;
        s.eval(start, p);
        VERTEX* shared = nullptr;
        // On a surface closed in u, corners 0 and 1 meet, as do 2 and 3, leaving two vertices. The
        // sides still get an edge each, even where two lie on one seam.
        for (int j = 0; j < k && shared == nullptr; ++j) {
            if ((corners[static_cast<std::size_t>(j)]->position() - p).len() <= close) {
                shared = corners[static_cast<std::size_t>(j)];
            }
        }
        corners[static_cast<std::size_t>(k)] =
            shared != nullptr ? shared : new VERTEX(new APOINT(p));
    }
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    for (int k = 0; k < 4; ++k) {
        const side& sd = sides[static_cast<std::size_t>(k)];
        const bool backwards = k >= 2;
        VERTEX* loop_start = corners[static_cast<std::size_t>(k)];
        VERTEX* loop_end = corners[static_cast<std::size_t>((k + 1) % 4)];
        VERTEX* curve_start = backwards ? loop_end : loop_start;
        VERTEX* curve_end = backwards ? loop_start : loop_end;
        // A shared vertex alone is not enough, because a closed side has one too and must keep its
        // curve.
        const bool collapsed = curve_start == curve_end && edge_length_below(sd, close);
        EDGE* e = collapsed
                      ? new EDGE(curve_start, curve_end, nullptr, FORWARD, cvty_unknown, &sd.range)
                      : new EDGE(curve_start, curve_end, make_curve(*sd.line), FORWARD,
                                 cvty_unknown, &sd.range);
        last = new COEDGE(e, backwards ? REVERSED : FORWARD, last, nullptr);
        last->set_geometry(straight_pcurve(sd, on, backwards));
        if (first == nullptr) {
            first = last;
        }
    }
    // Each coedge was given its predecessor when made; these two calls join the last to the first
    // to close the ring.
    last->set_next(first);
    first->set_previous(last);
    // Our spline's normal may run against Su x Sv; the face sense makes the
    // face normal the one the loop runs counter-clockwise about.
    QOR::position p;
    QOR::vector d[2];
    // The middle of the box is used because a derivative can vanish on a side that is a pole,
    // which would leave no direction to compare.
    const QOR::par_pos mid(u.mid_pt(), v.mid_pt());
    s.eval(mid, p, d);
    const bool against = QOR::dot(QOR::cross(d[0], d[1]), s.eval_normal(mid)) < 0.0;
    return new FACE(new LOOP(first), nullptr, surface_entity, against ? REVERSED : FORWARD);
}
