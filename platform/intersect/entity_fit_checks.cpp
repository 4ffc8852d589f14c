// The entity checker's geometric checks: geometry against topology (curves
// on surfaces, vertices on curves, pcurves on edges, loop polygons, shell
// volumes) and, at the strict level, the geometry values themselves.

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/base/function_ref.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/geom/surface.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/edge_fit.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/intersect/internal/engine_guard_impl.hpp"
#include "platform/intersect/internal/entity_checks_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace intersect_internal {

namespace {

// How a fit is measured along an edge or coedge: evenly spaced samples,
// ends included, and around each sample that stands above its neighbours
// (and above a share of the tolerance, so that geometry that fits exactly
// costs nothing more) the peak between those neighbours, searched by
// zooming in: samples across the bracket, then across the neighbours of the
// best of them, and so on. Fitted geometry (a pcurve or curve approximated
// through points) meets its partner at the points it was fitted to and
// parts from it between them, often between any fixed samples, with
// several humps between two samples: a search that takes the deviation for
// one hump (golden section) finds the wrong one.
constexpr int fit_samples = 17;
constexpr double peak_search_share = 0.01;
constexpr int zoom_samples = 8;
constexpr int zoom_levels = 4;
constexpr int end_samples = 8;

// The largest deviation in [a, b] found by zooming in.
double peak_between(double a, double b, QOR::function_ref<double(double)> deviation) {
    double best = 0.0;
    for (int level = 0; level < zoom_levels; ++level) {
        const double step = (b - a) / (zoom_samples + 1);
        double best_t = a;
        double level_best = -1.0;
        for (int i = 1; i <= zoom_samples; ++i) {
            const double t = a + step * i;
            const double d = deviation(t);
            if (d > level_best) {
                level_best = d;
                best_t = t;
            }
        }
        best = std::max(best, level_best);
        a = best_t - step;
        b = best_t + step;
    }
    return best;
}

// The largest deviation over the bounded range r, measured as above
// against the allowance `tol`.
double largest_deviation(const QOR::interval& r, QOR::function_ref<double(double)> deviation,
                         double tol, bool toward_ends = false) {
    std::array<double, fit_samples> d{};
    const double step = r.length() / (fit_samples - 1);
    for (int i = 0; i < fit_samples; ++i) {
        d[static_cast<std::size_t>(i)] = deviation(r.start_pt() + step * i);
    }
    double worst = *std::max_element(d.begin(), d.end());
    // Toward each end at halving distances (`toward_ends`): a pcurve
    // projected or fitted onto its edge may hook away from it just inside
    // an end it meets. The peak is searched for around the highest of them.
    for (const double end : {r.start_pt(), r.end_pt()}) {
        const double inward = end == r.start_pt() ? step : -step;
        double best = 0.0;
        double best_share = 0.0;
        for (int k = 1; toward_ends && k <= end_samples; ++k) {
            const double share = std::ldexp(1.0, -k);
            const double d_here = deviation(end + inward * share);
            if (d_here > best) {
                best = d_here;
                best_share = share;
            }
        }
        worst = std::max(worst, best);
        if (best > peak_search_share * tol) {
            const double a = end + inward * 0.5 * best_share;
            const double b = end + inward * 2.0 * best_share;
            worst = std::max(worst, peak_between(std::min(a, b), std::max(a, b), deviation));
        }
    }
    for (int i = 0; i < fit_samples; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const bool above_before = i == 0 || d[k] >= d[k - 1];
        const bool above_after = i + 1 == fit_samples || d[k] >= d[k + 1];
        if (above_before && above_after && d[k] > peak_search_share * tol) {
            const double a = r.start_pt() + step * std::max(0, i - 1);
            const double b = r.start_pt() + step * std::min(fit_samples - 1, i + 1);
            worst = std::max(worst, peak_between(a, b, deviation));
        }
    }
    return worst;
}

const surface* surface_of(const FACE* f) {
    const SURFACE* s = f != nullptr ? f->geometry() : nullptr;
    return s != nullptr && s->has_equation() ? &s->equation() : nullptr;
}

bool has_curve(const EDGE* e) {
    return e->geometry() != nullptr && e->geometry()->has_equation();
}

bool bounded(const QOR::interval& r) {
    return !r.empty() && std::isfinite(r.start_pt()) && std::isfinite(r.end_pt());
}

double distance_to_surface(const surface& s, const QOR::position& p) {
    QOR::position foot;
    s.eval(s.param(p), foot);
    return (foot - p).len();
}

FACE* face_of(const COEDGE* c) {
    return c->loop() != nullptr ? c->loop()->face() : nullptr;
}

// Every coedge of the edge's partner ring, once.
std::vector<COEDGE*> ring_of(EDGE* edge) {
    std::vector<COEDGE*> ring;
    COEDGE* c = edge->coedge();
    while (c != nullptr && std::find(ring.begin(), ring.end(), c) == ring.end()) {
        ring.push_back(c);
        c = c->partner_or_null();
    }
    return ring;
}

bool is_planar(const FACE* f) {
    const surface* s = surface_of(f);
    return s != nullptr && s->type() == surface_kind::plane;
}

double cross2(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

using chart_point = std::pair<double, double>;
using chart_polygon = std::vector<chart_point>;

// A coedge's points in a chart of its face at the loop samples of the
// coedge (`params`, from the start of its range `r`), each gap up to the
// next sample or the range's end then halved while the curve's middle lies
// further than `refine` from the chord (refine 0: no halving).
void add_coedge_chart_points(const std::vector<double>& params, const QOR::interval& r,
                             QOR::function_ref<chart_point(double)> at, double refine,
                             chart_polygon& out) {
    auto chord_gap = [](const chart_point& a, const chart_point& m, const chart_point& b) {
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length = std::hypot(dx, dy);
        if (length == 0.0) {
            return std::hypot(m.first - a.first, m.second - a.second);
        }
        return std::abs(cross2(dx, dy, m.first - a.first, m.second - a.second)) / length;
    };
    auto refined = [&](auto&& self, double t0, const chart_point& p0, double t1,
                       const chart_point& p1, int depth) -> void {
        const double tm = 0.5 * (t0 + t1);
        const chart_point pm = at(tm);
        if (refine <= 0.0 || depth >= 12 || chord_gap(p0, pm, p1) <= refine) {
            return;
        }
        self(self, t0, p0, tm, pm, depth + 1);
        out.push_back(pm);
        self(self, tm, pm, t1, p1, depth + 1);
    };
    chart_point previous = at(params.front());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const double t0 = params[i];
        const double t1 = i + 1 < params.size() ? params[i + 1] : r.end_pt();
        out.push_back(previous);
        const chart_point next = at(t1);
        refined(refined, t0, previous, t1, next, 0);
        previous = next;
    }
}

// The loop's points in a chart of its face (refined as
// add_coedge_chart_points does): through `of_pcurve` from the coedges'
// pcurves where it is given and they have them, otherwise through
// `of_space` from the edges, and an edge without a curve gives its start.
chart_polygon loop_chart(LOOP* loop, QOR::function_ref<chart_point(const QOR::position&)> of_space,
                         const QOR::function_ref<chart_point(const QOR::par_pos&)>* of_pcurve,
                         double refine) {
    chart_polygon points;
    for_each_loop_coedge(loop, [&](const COEDGE* c) {
        const std::vector<double> params = coedge_sample_params(c);
        const QOR::interval r = c->param_range();
        const PCURVE* pc = c->geometry();
        const bool reversed = c->sense() == REVERSED;
        if (of_pcurve != nullptr && pc != nullptr && pc->has_equation() && !params.empty()) {
            add_coedge_chart_points(
                params, r, [&](double t) { return (*of_pcurve)(pc->equation().eval_position(t)); },
                refine, points);
        } else if (has_curve(c->edge()) && !params.empty()) {
            add_coedge_chart_points(
                params, r,
                [&](double t) { return of_space(edge_param_pos(c->edge(), reversed ? -t : t)); },
                refine, points);
        } else if (c->start() != nullptr) {
            points.push_back(of_space(c->start()->position()));
        }
    });
    return points;
}

// The loop polygon in the face's parameter space, each point moved by
// whole periods next to the one before. The pcurves give it where the
// coedges have them: a pole or a seam is one point in space but a whole
// side in uv, which projecting space points cannot recover.
std::vector<QOR::par_pos> loop_uv_points(LOOP* loop, const surface& s, double refine = 0.0) {
    std::optional<QOR::par_pos> last;
    const auto uv_point = [&](const QOR::par_pos& uv) {
        last = last ? nearest_branch_uv(s, uv, *last) : uv;
        return chart_point(last->u(), last->v());
    };
    const auto uv_of = [&](const QOR::position& p) {
        return uv_point(last ? s.param(p, &*last) : s.param(p));
    };
    const QOR::function_ref<chart_point(const QOR::par_pos&)> of_pcurve(uv_point);
    std::vector<QOR::par_pos> uv;
    for (const chart_point& q : loop_chart(loop, uv_of, &of_pcurve, refine)) {
        uv.emplace_back(q.first, q.second);
    }
    return uv;
}

// +1 when the surface's Su x Sv runs along the face normal, -1 against it,
// 0 when the surface is degenerate at every polygon point. It is taken where
// Su x Sv is largest: at a pole it vanishes and tells nothing.
int uv_handedness(const FACE* face, const surface& s, const std::vector<QOR::par_pos>& uv) {
    const QOR::par_pos* best = nullptr;
    double best_len = 0.0;
    QOR::vector best_cross(0.0, 0.0, 0.0);
    QOR::position best_point;
    for (const QOR::par_pos& q : uv) {
        QOR::position p;
        QOR::vector first[2];
        s.eval(q, p, first);
        const QOR::vector n = QOR::cross(first[0], first[1]);
        if (n.len() > best_len) {
            best = &q;
            best_len = n.len();
            best_cross = n;
            best_point = p;
        }
    }
    if (best == nullptr) {
        return 0;
    }
    return QOR::dot(best_cross, face_normal_at(face, best_point, best)) >= 0.0 ? 1 : -1;
}

enum class loop_turn { counter_clockwise, clockwise, separation, unknown };

// How the loop turns in the face's parameter space, seen along the face
// normal. A polygon whose area is zero within the precision of its extent
// (or on a surface degenerate along it) is `unknown`: it tells nothing
// about the loop's direction.
loop_turn loop_turn_about_normal(LOOP* loop, const surface& s) {
    const std::vector<QOR::par_pos> uv = loop_uv_points(loop, s);
    if (uv.size() < 3) {
        return loop_turn::unknown;
    }
    if (goes_round_a_period(s, uv.front(), uv.back())) {
        return loop_turn::separation;
    }
    const QOR::par_pos& start = uv.front();
    const QOR::par_pos close = nearest_branch_uv(s, start, uv.back());
    double twice_area = 0.0;
    double u_lo = start.u(), u_hi = start.u(), v_lo = start.v(), v_hi = start.v();
    for (std::size_t i = 0; i < uv.size(); ++i) {
        const QOR::par_pos& a = uv[i];
        const QOR::par_pos& b = i + 1 < uv.size() ? uv[i + 1] : close;
        twice_area +=
            cross2(a.u() - start.u(), a.v() - start.v(), b.u() - start.u(), b.v() - start.v());
        u_lo = std::min(u_lo, a.u());
        u_hi = std::max(u_hi, a.u());
        v_lo = std::min(v_lo, a.v());
        v_hi = std::max(v_hi, a.v());
    }
    const int handedness = uv_handedness(loop->face(), s, uv);
    if (handedness == 0 ||
        std::abs(twice_area) <= QOR::get_resnor() * (u_hi - u_lo) * (v_hi - v_lo)) {
        return loop_turn::unknown;
    }
    return twice_area * handedness > 0.0 ? loop_turn::counter_clockwise : loop_turn::clockwise;
}

// Whether two non-adjacent segments of the closed 2d polygon cross.
bool polygon_crosses_itself(const std::vector<std::pair<double, double>>& p, double tol) {
    const std::size_t n = p.size();
    auto segments_cross = [&](std::size_t i, std::size_t j) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % n];
        const auto& c = p[j];
        const auto& d = p[(j + 1) % n];
        const double d1 =
            cross2(b.first - a.first, b.second - a.second, c.first - a.first, c.second - a.second);
        const double d2 =
            cross2(b.first - a.first, b.second - a.second, d.first - a.first, d.second - a.second);
        const double d3 =
            cross2(d.first - c.first, d.second - c.second, a.first - c.first, a.second - c.second);
        const double d4 =
            cross2(d.first - c.first, d.second - c.second, b.first - c.first, b.second - c.second);
        return ((d1 > tol && d2 < -tol) || (d1 < -tol && d2 > tol)) &&
               ((d3 > tol && d4 < -tol) || (d3 < -tol && d4 > tol));
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            if (segments_cross(i, j)) {
                return true;
            }
        }
    }
    return false;
}

// How far the coedge's pcurve, through its face's surface, lies from its
// edge's curve whatever the parameters: each point projected onto the
// curve, from the point of equal parameter.
double pcurve_distance_from_edge(const COEDGE* c, const surface& s, double tol) {
    const pcurve& pc = c->geometry()->equation();
    const EDGE* edge = c->edge();
    const curve& along = edge->geometry()->equation();
    // The coedge's t is the edge's -t along a reversed coedge, and the
    // edge's t the curve's -t along a reversed edge.
    const double to_curve = (c->sense() == REVERSED) != (edge->sense() == REVERSED) ? -1.0 : 1.0;
    return largest_deviation(
        c->param_range(),
        [&](double t) {
            QOR::position on_surface;
            s.eval(pc.eval_position(t), on_surface);
            const double guess = to_curve * t;
            return (on_surface - along.point_perp(on_surface, &guess)).len();
        },
        tol, true);
}

bool has_pcurve(const COEDGE* c) {
    return c->geometry() != nullptr && c->geometry()->has_equation();
}

}  // namespace

void check_edge_fits(EDGE* edge, finding_sink& sink) {
    const QOR::interval r = edge->param_range();
    if (!has_curve(edge) || !bounded(r)) {
        return;
    }
    const double tol = edge_check_tolerance(edge);
    const std::vector<COEDGE*> ring = ring_of(edge);
    // Each pcurve measured once: it is judged itself, and one that fits its
    // edge bounds the edge curve's distance from its face's surface (its
    // points lie on the surface), which spares the projections.
    std::vector<std::pair<COEDGE*, double>> pcurves;
    std::vector<FACE*> faces;
    std::vector<const FACE*> fitted;
    for (COEDGE* c : ring) {
        FACE* f = face_of(c);
        if (f != nullptr && std::find(faces.begin(), faces.end(), f) == faces.end()) {
            faces.push_back(f);
        }
        const surface* s = surface_of(f);
        if (has_pcurve(c) && s != nullptr) {
            const double worst = coedge_pcurve_deviation(c, *s, tol);
            pcurves.emplace_back(c, worst);
            if (worst <= tol) {
                fitted.push_back(f);
            }
        }
    }
    for (FACE* f : faces) {
        const surface* s = surface_of(f);
        if (s == nullptr || std::find(fitted.begin(), fitted.end(), f) != fitted.end()) {
            continue;
        }
        const double worst = edge_curve_surface_deviation(edge, *s, tol);
        if (worst > tol) {
            sink.add(CKID_edge_off_face, {edge, f}, worst,
                     finding_text("edge curve off the face's surface beyond the edge tolerance, by",
                                  worst));
        }
    }
    for (const auto& [c, worst] : pcurves) {
        if (worst <= tol) {
            continue;
        }
        if (pcurve_distance_from_edge(c, *surface_of(face_of(c)), tol) <= tol) {
            sink.add(CKID_pcurve_out_of_step, {c, edge}, worst,
                     finding_text("pcurve along its edge but out of step with the edge's "
                                  "parameter beyond the edge tolerance, by",
                                  worst));
        } else {
            sink.add(CKID_pcurve_off_edge, {c, edge}, worst,
                     finding_text("pcurve off its edge beyond the edge tolerance, by", worst));
        }
    }
}

void check_vertices_on_edge(EDGE* edge, finding_sink& sink) {
    const QOR::interval r = edge->param_range();
    if (!has_curve(edge) || !bounded(r)) {
        return;
    }
    const std::pair<VERTEX*, double> ends[] = {{edge->start(), r.start_pt()},
                                               {edge->end(), r.end_pt()}};
    for (const auto& [v, t] : ends) {
        if (v == nullptr) {
            continue;
        }
        const double gap = (edge_param_pos(edge, t) - v->position()).len();
        const double tol = std::max(vertex_check_tolerance(v), edge_check_tolerance(edge));
        if (gap > tol) {
            sink.add(CKID_vertex_off_edge, {v, edge}, gap,
                     finding_text("vertex off its edge's curve end, by", gap));
        }
    }
}

double loop_signed_area(LOOP* loop) {
    const std::vector<QOR::position> p = loop_sample_points(loop);
    if (p.size() < 3 || loop->face() == nullptr) {
        return 0.0;
    }
    return QOR::dot(polygon_area_vector(p), face_normal_at(loop->face(), p[0]));
}

bool face_loops_backwards(FACE* face, LOOP*& outer, double& area) {
    outer = face->loop();
    area = outer != nullptr ? loop_signed_area(outer) : 0.0;
    if (outer == nullptr || surface_of(face) == nullptr) {
        return false;
    }
    if (is_planar(face)) {
        for (LOOP* l = face->loop()->next(); l != nullptr; l = l->next()) {
            const double a = loop_signed_area(l);
            if (std::abs(a) > std::abs(area)) {
                outer = l;
                area = a;
            }
        }
        const double resabs = QOR::get_resabs();
        return area < -resabs * resabs;
    }
    const surface& s = *surface_of(face);
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        if (loop_turn_about_normal(l, s) != loop_turn::clockwise) {
            return false;
        }
    }
    return true;
}

// Each loop of the face as a polygon in one chart of the face: a planar
// face's loops projected on a frame of its plane, a curved face's in its
// parameter space (loop_uv_points), the loops of a periodic surface moved
// by whole periods next to the first one. A loop that wraps round a period
// has no polygon in a chart and is left empty.
std::vector<chart_polygon> face_loop_polygons(FACE* face, double refine) {
    std::vector<chart_polygon> polygons;
    const surface& s = *surface_of(face);
    if (is_planar(face)) {
        const QOR::position origin = face->loop()->start()->start_pos();
        const QOR::unit_vector n = face_normal_at(face, origin);
        QOR::vector e1 = QOR::cross(n, QOR::vector(1.0, 0.0, 0.0));
        if (e1.len() < 0.5) {
            e1 = QOR::cross(n, QOR::vector(0.0, 1.0, 0.0));
        }
        e1 = e1 / e1.len();
        const QOR::vector e2 = QOR::cross(n, e1);
        const auto on_frame = [&](const QOR::position& p) {
            return chart_point(QOR::dot(p - origin, e1), QOR::dot(p - origin, e2));
        };
        for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
            polygons.push_back(loop_chart(l, on_frame, nullptr, refine));
        }
        return polygons;
    }
    std::optional<QOR::par_pos> anchor;
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        chart_polygon& flat = polygons.emplace_back();
        const std::vector<QOR::par_pos> uv = loop_uv_points(l, s, refine);
        if (uv.size() < 3 || goes_round_a_period(s, uv.front(), uv.back())) {
            continue;
        }
        const QOR::par_pos start = anchor ? nearest_branch_uv(s, uv.front(), *anchor) : uv.front();
        const QOR::par_vec shift = start - uv.front();
        anchor = anchor.value_or(start);
        for (const QOR::par_pos& q : uv) {
            flat.emplace_back(q.u() + shift.du(), q.v() + shift.dv());
        }
    }
    return polygons;
}

enum class polygon_side { inside, outside, on_boundary };

// Where q lies with respect to the closed polygon p: on its boundary when
// within `near` of a side, otherwise by the parity of the sides a ray from
// q crosses.
polygon_side side_of(const std::pair<double, double>& q,
                     const std::vector<std::pair<double, double>>& p, double near) {
    bool inside = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double length2 = dx * dx + dy * dy;
        const double t =
            length2 > 0.0
                ? std::clamp(((q.first - a.first) * dx + (q.second - a.second) * dy) / length2, 0.0,
                             1.0)
                : 0.0;
        if (std::hypot(q.first - a.first - t * dx, q.second - a.second - t * dy) <= near) {
            return polygon_side::on_boundary;
        }
        if ((a.second > q.second) != (b.second > q.second) &&
            q.first < a.first + (q.second - a.second) * dx / dy) {
            inside = !inside;
        }
    }
    return inside ? polygon_side::inside : polygon_side::outside;
}

// Whether the boundaries of two loop polygons cross: one has points both
// inside and outside the other. Points on the other's boundary decide
// nothing, so loops that only touch (at a corner, along a side) do not
// cross.
bool polygons_cross(const std::vector<std::pair<double, double>>& a,
                    const std::vector<std::pair<double, double>>& b, double near) {
    auto straddles = [near](const std::vector<std::pair<double, double>>& points,
                            const std::vector<std::pair<double, double>>& around) {
        bool in = false;
        bool out = false;
        for (const auto& q : points) {
            const polygon_side side = side_of(q, around, near);
            in = in || side == polygon_side::inside;
            out = out || side == polygon_side::outside;
        }
        return in && out;
    };
    return straddles(a, b) || straddles(b, a);
}

// The extent of the polygons, for tolerances relative to the chart.
double polygons_extent(const std::vector<chart_polygon>& polygons) {
    double lo_x = 0.0, hi_x = 0.0, lo_y = 0.0, hi_y = 0.0;
    bool first = true;
    for (const auto& p : polygons) {
        for (const auto& q : p) {
            lo_x = first ? q.first : std::min(lo_x, q.first);
            hi_x = first ? q.first : std::max(hi_x, q.first);
            lo_y = first ? q.second : std::min(lo_y, q.second);
            hi_y = first ? q.second : std::max(hi_y, q.second);
            first = false;
        }
    }
    return std::hypot(hi_x - lo_x, hi_y - lo_y);
}

// Whether the loop polygon of a face crosses itself. The crossing
// tolerance of sides is an area (a cross product of two sides): in a plane
// resabs squared, in parameter space resnor.
bool loop_polygon_crosses_itself(const chart_polygon& polygon, bool planar) {
    const double tol = planar ? QOR::get_resabs() * QOR::get_resabs() : QOR::get_resnor();
    return polygon.size() >= 3 && polygon_crosses_itself(polygon, tol);
}

void check_face_loops_geometry(FACE* face, finding_sink& sink) {
    if (face->loop() == nullptr || surface_of(face) == nullptr) {
        return;
    }
    const bool planar = is_planar(face);
    std::vector<LOOP*> loops;
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        loops.push_back(l);
    }
    const std::vector<chart_polygon> polygons = face_loop_polygons(face, 0.0);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (loop_polygon_crosses_itself(polygons[i], planar)) {
            const double a = loop_signed_area(loops[i]);
            sink.add(CKID_loop_self_intersects, {loops[i], face}, std::abs(a),
                     finding_text("loop polygon crosses itself; its signed area", a));
        }
    }
    if (loops.size() > 1) {
        // Loops are compared on polygons refined until they follow their
        // curves within a ten-thousandth of the face's extent, and a point
        // that close to another loop is on it: so a hole near a curved
        // side does not seem to poke through the chords of a coarse polygon.
        const double near = 1e-4 * polygons_extent(polygons);
        const std::vector<chart_polygon> fine = face_loop_polygons(face, 0.5 * near);
        for (std::size_t i = 0; i < fine.size(); ++i) {
            for (std::size_t j = i + 1; j < fine.size(); ++j) {
                if (fine[i].size() >= 3 && fine[j].size() >= 3 &&
                    polygons_cross(fine[i], fine[j],
                                   std::max(near, planar ? QOR::get_resabs() : 0.0))) {
                    sink.add(CKID_loops_cross, {loops[i], loops[j], face}, 0.0,
                             "two loops of the face cross each other");
                }
            }
        }
    }
    LOOP* outer = nullptr;
    double area = 0.0;
    if (face_loops_backwards(face, outer, area)) {
        sink.add(
            CKID_loop_backwards, {outer, face}, area,
            finding_text("outer loop runs clockwise about the face normal, signed area", area));
    }
}

// Whether every face has a surface and every edge between distinct
// vertices a curve: a shell without them has no volume to measure (their
// lack is a finding of its own).
bool shell_geometry_complete(SHELL* shell) {
    for (FACE* f = shell->first_face(); f != nullptr; f = f->next_face()) {
        if (surface_of(f) == nullptr) {
            return false;
        }
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            COEDGE* c = l->start();
            int guard = 0;
            do {
                if (c == nullptr) {
                    return false;
                }
                if (!has_curve(c->edge()) && c->edge()->start() != c->edge()->end()) {
                    return false;
                }
                c = c->next();
            } while (c != l->start() && ++guard < 1000000);
        }
    }
    return true;
}

void check_lump_orientation(LUMP* lump, finding_sink& sink) {
    shape_bridge bridge;
    SHELL* outer = nullptr;
    double outer_volume = 0.0;
    for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
        // An open shell encloses no volume to measure (its openness is a
        // finding of its own).
        if (!single_sided_shell(s) || open_edges_of_shell(s) > 0 || !shell_geometry_complete(s)) {
            continue;
        }
        const double volume = intersect_guarded("check_lump_orientation", [&] {
            const TopoDS_Shell shell = bridge.shell_shape(s);
            if (!BRep_Tool::IsClosed(shell)) {
                return 0.0;
            }
            GProp_GProps props;
            BRepGProp::VolumeProperties(bridge.shell_solid(s), props);
            return props.Mass();
        });
        if (outer == nullptr || std::abs(volume) > std::abs(outer_volume)) {
            outer = s;
            outer_volume = volume;
        }
    }
    const double resabs = QOR::get_resabs();
    if (outer != nullptr && outer_volume < -resabs * resabs * resabs) {
        sink.add(CKID_shell_inside_out, {outer, lump}, outer_volume,
                 finding_text("outer shell encloses a negative volume", outer_volume));
    }
}

void check_edge_curve_value(EDGE* edge, finding_sink& sink) {
    if (!has_curve(edge)) {
        return;
    }
    static const check_status_list requested{
        check_self_intersects,  check_no_spline_data,     check_coincident_ctrlpts,
        check_bad_par_intcurve, check_bad_closure,        check_close_knots,
        check_bad_range,        check_irregular,          check_not_g1,
        check_bad_degree,       check_knot_mult_too_high, check_too_few_ctrlpts,
        check_short_end_leg};
    const check_status_list found = strict_cu_check(edge->geometry()->equation(), requested);
    for (int i = 0; i < found.count(); ++i) {
        sink.add(ckid_of_status(found.status(i)), {edge, edge->geometry()},
                 static_cast<double>(found.status(i)),
                 finding_text("edge curve fails the curve check of status", found.status(i)));
    }
}

void check_face_surface_value(FACE* face, finding_sink& sink) {
    const surface* s = surface_of(face);
    if (s == nullptr) {
        return;
    }
    // Creases above a milliradian.
    static const check_status_list requested{check_no_spline_data, check_surface_degenerate,
                                             check_not_g1};
    const check_status_list found = zk_sf_check(*s, requested, 1e-6);
    for (int i = 0; i < found.count(); ++i) {
        sink.add(ckid_of_status(found.status(i)), {face, face->geometry()},
                 static_cast<double>(found.status(i)),
                 finding_text("face surface fails the surface check of status", found.status(i)));
    }
}

}  // namespace intersect_internal

bool face_loop_crosses_itself(FACE* face) {
    using namespace intersect_internal;
    if (face == nullptr || face->loop() == nullptr || surface_of(face) == nullptr) {
        return false;
    }
    const bool planar = is_planar(face);
    const std::vector<chart_polygon> polygons = face_loop_polygons(face, 0.0);
    return std::any_of(polygons.begin(), polygons.end(), [planar](const chart_polygon& p) {
        return loop_polygon_crosses_itself(p, planar);
    });
}

double edge_curve_surface_deviation(const EDGE* edge, const surface& s, double peak_tol) {
    using namespace intersect_internal;
    const QOR::interval r = edge->param_range();
    if (!has_curve(edge) || !bounded(r)) {
        return 0.0;
    }
    return largest_deviation(
        r, [&](double t) { return distance_to_surface(s, edge_param_pos(edge, t)); }, peak_tol);
}

double coedge_pcurve_deviation(const COEDGE* coedge, const surface& s, double peak_tol) {
    using namespace intersect_internal;
    if (!has_pcurve(coedge)) {
        return 0.0;
    }
    const pcurve& pc = coedge->geometry()->equation();
    const bool reversed = coedge->sense() == REVERSED;
    return largest_deviation(
        coedge->param_range(),
        [&](double t) {
            QOR::position on_surface;
            s.eval(pc.eval_position(t), on_surface);
            return (on_surface - edge_param_pos(coedge->edge(), reversed ? -t : t)).len();
        },
        peak_tol, true);
}

double edge_fit_deviation(EDGE* edge) {
    using namespace intersect_internal;
    if (!has_curve(edge) || !bounded(edge->param_range())) {
        return 0.0;
    }
    const double peak_tol = QOR::get_resabs();
    double worst = 0.0;
    for (const COEDGE* c : ring_of(edge)) {
        if (const surface* s = surface_of(face_of(c))) {
            worst = std::max(worst, edge_curve_surface_deviation(edge, *s, peak_tol));
            worst = std::max(worst, coedge_pcurve_deviation(c, *s, peak_tol));
        }
    }
    return worst;
}
