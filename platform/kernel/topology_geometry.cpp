/*
 * Evaluates points, directions, normals and lengths on edges, coedges and faces, and classifies
 * loops from points sampled round them. A coedge parameter becomes its edge's, then its curve's,
 * each step negating it when that entity is reversed, and tangents are flipped to match. The loop
 * queries share one walk round the coedge ring, whose samples become either a list of points or a
 * polygon in uv space. Each uv is unwrapped against the one before, so the samples must come in
 * loop order. get_loop_type then reads how the polygon closes and which way it turns.
 */
#include "platform/kernel/topology_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/periods.hpp"
#include "platform/kernel/internal/edge_tolerance.hpp"
#include "platform/kernel/internal/loop_polygon.hpp"
#include "platform/kernel/kernel_errors.hpp"

namespace {

// Marked noreturn, so callers can use the geometry straight after their checks without a fallback
// value to return.
[[noreturn]] void raise_no_geometry(const char* where, const char* what) {
    sys_error(kernel_api_error_code(kernel_api_error::NO_GEOMETRY),
              std::string(where) + ": " + what);
}

// `where` names the query the caller asked for, so the error points at that call and not at this
// helper.
const curve& edge_curve(const EDGE* edge, const char* where) {
    check_entity_usable(edge, where);
    if (edge->geometry() == nullptr || !edge->geometry()->has_equation()) {
        raise_no_geometry(where, "the edge has no curve");
    }
    return edge->geometry()->equation();
}

const FACE* coedge_face(const COEDGE* coedge, const char* where) {
    check_entity_usable(coedge, where);
    const LOOP* loop = coedge->loop();
    if (loop == nullptr || loop->face() == nullptr) {
        raise_no_geometry(where, "the coedge is on no face");
    }
    return loop->face();
}

const surface& face_surface(const FACE* face, const char* where) {
    check_entity_usable(face, where);
    if (face->geometry() == nullptr || !face->geometry()->has_equation()) {
        raise_no_geometry(where, "the face has no surface");
    }
    return face->geometry()->equation();
}

// For a reversed edge on curve range 2 to 5 the edge range is -5 to -2, and edge parameter -5
// gives curve parameter 5. The mapping is its own inverse.
double curve_param(const EDGE* edge, double t) {
    return edge->sense() == FORWARD ? t : -t;
}

double edge_param_of_coedge(const COEDGE* coedge, double t) {
    return coedge->sense() == FORWARD ? t : -t;
}

// Needed wherever a parameter is negated: the derivative of C(-t) is -C'(-t), so the tangent has
// to turn with it.
QOR::unit_vector in_sense(const QOR::unit_vector& d, bool forward) {
    return forward ? d : -d;
}

}  // namespace

// -------- edges --------

QOR::position edge_param_pos(const EDGE* edge, double t) {
    return edge_curve(edge, "edge_param_pos").eval_position(curve_param(edge, t));
}

QOR::position edge_mid_pos(const EDGE* edge) {
    check_entity_usable(edge, "edge_mid_pos");
    const QOR::interval range = edge->param_range();
    // Tested here and not through edge_curve, which would raise: an edge without a curve or range
    // still has a middle, taken on its chord.
    if (range.empty() || edge->geometry() == nullptr || !edge->geometry()->has_equation()) {
        const QOR::position a = edge->start_pos();
        return a + 0.5 * (edge->end_pos() - a);
    }
    return edge_param_pos(edge, range.mid_pt());
}

QOR::unit_vector edge_param_dir(const EDGE* edge, double t) {
    const curve& c = edge_curve(edge, "edge_param_dir");
    return in_sense(c.eval_direction(curve_param(edge, t)), edge->sense() == FORWARD);
}

double edge_length(const EDGE* edge) {
    check_entity_usable(edge, "edge_length");
    const QOR::interval range = edge->param_range();
    if (range.empty() || edge->geometry() == nullptr || !edge->geometry()->has_equation()) {
        return (edge->end_pos() - edge->start_pos()).len();
    }
    // On a reversed edge the ends swap: edge range -5 to -2 gives a = 5 and b = 2. The min and max
    // below ask for the length over 2 to 5.
    const double a = curve_param(edge, range.start_pt());
    const double b = curve_param(edge, range.end_pt());
    return edge->geometry()->equation().length(std::min(a, b), std::max(a, b));
}

// Defers to edge_length, so the member also answers the chord for an edge without a curve.
double EDGE::length() const {
    return edge_length(this);
}

// -------- coedges --------

QOR::unit_vector face_normal_at(const FACE* face, const QOR::position& p,
                                const QOR::par_pos* guess) {
    const QOR::unit_vector n = face_surface(face, "face_normal_at").point_normal(p, guess);
    return face->sense() == FORWARD ? n : -n;
}

QOR::unit_vector coedge_start_norm(const COEDGE* coedge) {
    return face_normal_at(coedge_face(coedge, "coedge_start_norm"), coedge->start_pos());
}

QOR::unit_vector coedge_end_norm(const COEDGE* coedge) {
    return face_normal_at(coedge_face(coedge, "coedge_end_norm"), coedge->end_pos());
}

QOR::position coedge_mid_pos(const COEDGE* coedge) {
    check_entity_usable(coedge, "coedge_mid_pos");
    return edge_mid_pos(coedge->edge());
}

QOR::unit_vector coedge_mid_dir(const COEDGE* coedge) {
    check_entity_usable(coedge, "coedge_mid_dir");
    const EDGE* edge = coedge->edge();
    check_entity_usable(edge, "coedge_mid_dir");
    const QOR::interval range = edge->param_range();
    // No chord fallback here, unlike edge_mid_pos: without a range there is no parameter at which
    // to take a tangent.
    if (range.empty()) {
        raise_no_geometry("coedge_mid_dir", "the edge has no parameter range");
    }
    // The edge's middle serves the coedge too, since negating a range keeps its middle: 3.5 for 2
    // to 5, -3.5 for -5 to -2. Only the direction depends on the coedge's sense.
    return in_sense(edge_param_dir(edge, range.mid_pt()), coedge->sense() == FORWARD);
}

QOR::unit_vector coedge_in_dir(const COEDGE* coedge, double t, const QOR::par_pos* guess) {
    const FACE* face = coedge_face(coedge, "coedge_in_dir");
    const EDGE* edge = coedge->edge();
    const double te = edge_param_of_coedge(coedge, t);
    const QOR::position p = edge_param_pos(edge, te);
    const QOR::unit_vector d = in_sense(edge_param_dir(edge, te), coedge->sense() == FORWARD);
    // With normal +z and tangent +x this gives +y, the left side. Normalised because the two need
    // not be exactly perpendicular.
    return QOR::normalise(QOR::cross(face_normal_at(face, p, guess), d));
}

// -------- faces and loops --------

bool get_uv_estimate_at_vertex(const VERTEX* vertex, const FACE* face, QOR::par_pos& uv) {
    if (vertex == nullptr || face == nullptr || face->geometry() == nullptr ||
        !face->geometry()->has_equation()) {
        return false;
    }
    // A failed projection becomes false, and uv is assigned only after param returns, so on
    // failure the caller's value is untouched.
    try {
        uv = face->geometry()->equation().param(vertex->position());
        return true;
    } catch (const obri_exception&) {
        return false;
    }
}

void for_each_loop_coedge(const LOOP* loop, QOR::function_ref<void(const COEDGE*)> visit) {
    // Far more coedges than any loop holds: only a ring that has lost its
    // way back to its start meets the bound.
    constexpr int most_coedges = 1000000;
    const COEDGE* first = loop->start();
    const COEDGE* c = first;
    for (int count = 0; c != nullptr && count < most_coedges; ++count) {
        visit(c);
        // Read after the visit, so the visitor must leave the coedge alive. Comparing with the
        // first only after stepping lets a coedge that is its own next be visited once.
        c = c->next();
        if (c == first) {
            break;
        }
    }
}

std::vector<double> coedge_sample_params(const COEDGE* coedge) {
    const QOR::interval r = coedge->param_range();
    if (r.empty() || !std::isfinite(r.start_pt()) || !std::isfinite(r.end_pt())) {
        return {};
    }
    std::vector<double> params;
    params.reserve(loop_samples_per_coedge);
    for (int k = 0; k < loop_samples_per_coedge; ++k) {
        // For a range of 0 to 4 this gives 0, 0.5 and so on to 3.5; 4 is left to the next coedge,
        // so no point is doubled.
        params.push_back(r.start_pt() + r.length() * k / loop_samples_per_coedge);
    }
    return params;
}

namespace {

// Visits the loop's sample points: inside each coedge whose edge has a
// curve, at the coedge parameters t; else the coedge's start vertex alone,
// without a parameter.
void for_each_loop_sample(
    const LOOP* loop,
    QOR::function_ref<void(const COEDGE*, const double* t, const QOR::position&)> visit) {
    for_each_loop_coedge(loop, [&](const COEDGE* c) {
        const EDGE* edge = c->edge();
        const std::vector<double> params =
            edge != nullptr && edge->geometry() != nullptr && edge->geometry()->has_equation()
                ? coedge_sample_params(c)
                : std::vector<double>();
        for (double t : params) {
            // The parameter is passed as a pointer to the loop variable, valid only during the
            // call.
            visit(c, &t, edge_param_pos(edge, edge_param_of_coedge(c, t)));
        }
        if (params.empty() && c->start() != nullptr) {
            visit(c, nullptr, c->start()->position());
        }
    });
}

}  // namespace

std::vector<QOR::position> loop_sample_points(const LOOP* loop) {
    std::vector<QOR::position> points;
    for_each_loop_sample(
        loop, [&](const COEDGE*, const double*, const QOR::position& p) { points.push_back(p); });
    return points;
}

QOR::vector polygon_area_vector(const std::vector<QOR::position>& points) {
    QOR::vector twice(0.0, 0.0, 0.0);
    // Sums a fan of triangles from the first point; parts outside a concave outline cancel by
    // sign. A unit square gives 1 + 1 = 2, halved to 1. Writing i + 1 on the left avoids unsigned
    // wrap-around for an empty list.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        twice = twice + QOR::cross(points[i] - points[0], points[i + 1] - points[0]);
    }
    return 0.5 * twice;
}

namespace {

// The coedge's pcurve value at t when it lies on the point it stands for:
// reading a pcurve costs a fraction of inverting the point on a spline
// surface, and a pcurve off its edge (which healing is there to mend) is
// simply not trusted.
std::optional<QOR::par_pos> pcurve_uv_at(const COEDGE* c, double t, const QOR::position& p,
                                         const surface& s) {
    const PCURVE* entity = c->geometry();
    if (entity == nullptr || !entity->has_equation()) {
        return std::nullopt;
    }
    try {
        const QOR::par_pos uv = entity->equation().eval_position(t);
        // The wider of two allowances: a stored edge tolerance of 0.01 accepts a point 0.02 away,
        // unless ten times resabs is larger.
        const double allowed = std::max(10.0 * QOR::get_resabs(),
                                        2.0 * kernel_internal::stored_edge_tolerance(c->edge()));
        if ((s.eval_position(uv) - p).len() <= allowed) {
            return uv;
        }
    } catch (const obri_exception&) {
    }
    return std::nullopt;
}

}  // namespace

std::vector<QOR::par_pos> kernel_internal::loop_uv_polygon(const LOOP* loop, const surface& s) {
    std::vector<QOR::par_pos> uv;
    const auto add = [&](const QOR::position& p, const std::optional<QOR::par_pos>& known) {
        // The first sample fixes the branch and each later one moves to the copy nearest its
        // predecessor: with period 6.28, 0.1 after 6.2 becomes 6.38. The guess points into uv, so
        // it must be used before push_back can move the storage.
        const QOR::par_pos* guess = uv.empty() ? nullptr : &uv.back();
        const QOR::par_pos found = known ? *known : s.param(p, guess);
        uv.push_back(uv.empty() ? found : nearest_branch_uv(s, found, uv.back()));
    };
    for_each_loop_sample(loop, [&](const COEDGE* c, const double* t, const QOR::position& p) {
        add(p, t != nullptr ? pcurve_uv_at(c, *t, p, s) : std::nullopt);
    });
    return uv;
}

int get_loop_type(const LOOP* loop) {
    check_entity_usable(loop, "get_loop_type");
    const FACE* face = loop->face();
    if (face == nullptr) {
        raise_no_geometry("get_loop_type", "the loop is on no face");
    }
    const surface& s = face_surface(face, "get_loop_type");
    const std::vector<QOR::par_pos> uv = kernel_internal::loop_uv_polygon(loop, s);
    if (uv.size() < 3) {
        return loop_type::periphery;
    }
    // Closing the polygon: a separation ends a whole period from its start.
    const QOR::par_pos& start = uv.front();
    // Must come before the area test. Eight samples once round a cylinder end at u = 5.50, whose
    // nearest copy of the start is 6.28, not 0, so the polygon encloses no area to judge.
    if (goes_round_a_period(s, start, uv.back())) {
        return loop_type::separation;
    }
    const QOR::par_pos close = nearest_branch_uv(s, start, uv.back());
    double twice_area = 0.0;
    for (std::size_t i = 0; i < uv.size(); ++i) {
        const QOR::par_pos& a = uv[i];
        const QOR::par_pos& b = i + 1 < uv.size() ? uv[i + 1] : close;
        // Shoelace sum, of which only the sign matters: an anticlockwise unit square gives 2, a
        // clockwise one -2.
        twice_area += a.u() * b.v() - b.u() * a.v();
    }
    // The uv orientation seen along the face normal: Su x Sv against it.
    QOR::position p;
    QOR::vector first[2];
    s.eval(start, p, first);
    const QOR::unit_vector n = face_normal_at(face, p, &start);
    // Reversing the face flips n and so this factor: a clockwise polygon, -2, times -1 is a
    // periphery. A zero cross product counts as +1, and a zero area as a periphery.
    const double along = QOR::dot(QOR::cross(first[0], first[1]), n) >= 0.0 ? 1.0 : -1.0;
    return twice_area * along >= 0.0 ? loop_type::periphery : loop_type::hole;
}
