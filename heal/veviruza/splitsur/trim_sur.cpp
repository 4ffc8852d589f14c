#include "heal/veviruza/splitsur/trim_sur.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/geom_bld/current_geometry_impl.hpp"
#include "heal/veviruza/geom_bld/curve_trim.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/geom_bld/surf_check.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/splitsur/trim_sur";

// The share of the smallest knot span within which a box side snaps to a
// knot, at most.
constexpr double snap_share = 0.05;

// Calls visit on every coedge of the face; stops at the first that answers
// false, and answers false then.
template <class Visit>
bool all_coedges(FACE* face, Visit visit) {
    ENTITY_LIST coedges;
    get_coedges(face, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        if (!visit(static_cast<COEDGE*>(coedges[i]))) {
            return false;
        }
    }
    return true;
}

bool has_free_coedge(FACE* face) {
    return !all_coedges(face, [](COEDGE* c) { return c->partner_or_null() != nullptr; });
}

// The pcurve the box is taken from: the one recorded before geometry
// building, which still shows how the face used its surface, else the
// current one. Negating a pcurve does not move its points, so the face's
// change of sense since then does not matter to the box.
const pcurve* box_pcurve(COEDGE* coedge) {
    ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* attrib = find_coedge_geombuild_attrib(coedge);
    if (attrib != nullptr && attrib->old_geometry() != nullptr &&
        attrib->old_geometry()->has_equation()) {
        return &attrib->old_geometry()->equation();
    }
    PCURVE* current = zm_get_coedge_geometry(coedge);
    if (current == nullptr) {
        zm_add_pcurve_to_coedge(coedge);
        current = zm_get_coedge_geometry(coedge);
    }
    return current != nullptr && current->has_equation() ? &current->equation() : nullptr;
}

// Moves each end of [lo, hi] onto a knot within tol of it; a later knot
// within reach of the value already moved takes it over.
void snap_to_knots(const qstd::qor_vector<double>& knots, double tol, double& lo, double& hi) {
    for (double k : knots) {
        if (std::fabs(lo - k) < tol) {
            lo = k;
        }
        if (std::fabs(hi - k) < tol) {
            hi = k;
        }
    }
}

// The part of s between lo and hi in one direction (split_u or split_v),
// each side cut only where the range reaches past it. false, with s
// unchanged, when a split fails or leaves a part without spline data.
template <class Split>
bool cut_direction(spline& s, const QOR::interval& range, double lo, double hi, Split split,
                   bool& cut) {
    const double margin = bs3_surface_knottol();
    std::unique_ptr<spline> work(static_cast<spline*>(s.make_copy()));
    bool changed = false;
    std::unique_ptr<spline> lower;
    if (range.low() < lo - margin && lo < range.high() - margin) {
        if (trapped_call([&] { lower.reset(split(*work, lo)); }) == 0 || !lower ||
            lower->sur() == nullptr || work->sur() == nullptr) {
            return false;
        }
        changed = true;
    }
    if (hi < range.high() - margin && hi > range.low() + margin &&
        hi > (changed ? lo : range.low()) + margin) {
        if (trapped_call([&] { lower.reset(split(*work, hi)); }) == 0 || !lower ||
            lower->sur() == nullptr) {
            return false;
        }
        work = std::move(lower);
        changed = true;
    }
    if (changed) {
        s = *work;
        cut = true;
    }
    return true;
}

}  // namespace

void ntq_trim_surfaces(ENTITY_LIST& bodies, double margin) {
    int index = 0;
    for (ENTITY* e = bodies.next_from(index); e != nullptr; e = bodies.next_from(++index)) {
        ntq_trim_body_surfaces(e, margin);
    }
}

void ntq_trim_body_surfaces(ENTITY* entity, double margin) {
    if (entity == nullptr) {
        return;
    }
    zm_trim_pcurves_to_vertices(entity);
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, entity, faces);
    int index = 0;
    for (ENTITY* e = faces.next_from(index); e != nullptr; e = faces.next_from(++index)) {
        auto* face = static_cast<FACE*>(e);
        if (has_free_coedge(face)) {
            ntq_trim_face_surface(face, margin);
        }
    }
}

int ntq_coedge_pcurve_box(COEDGE* coedge, QOR::par_box& box, double margin) {
    const pcurve* p = coedge == nullptr ? nullptr : box_pcurve(coedge);
    if (p == nullptr || p->cur() == nullptr) {
        return 0;
    }
    QOR::par_box b = bs2_curve_box(p->cur(), QOR::get_resmch());
    if (margin != 0.0) {
        b = b.widened(margin);
    }
    const QOR::par_vec d = p->offset();
    box = QOR::par_box(b.u_range().shifted(d.du()), b.v_range().shifted(d.dv()));
    return 1;
}

int ntq_trim_face_surface(FACE* face, double margin) {
    const spline* current = zm_face_spline(face);
    if (current == nullptr || current->sur() == nullptr) {
        return 0;
    }
    QOR::par_box used;
    bool first = true;
    const bool boxed = all_coedges(face, [&](COEDGE* c) {
        QOR::par_box b;
        if (ntq_coedge_pcurve_box(c, b, margin) == 0) {
            return false;
        }
        used = first ? b : QOR::par_box(used.u_range() | b.u_range(), used.v_range() | b.v_range());
        first = false;
        return true;
    });
    if (!boxed || first) {
        return 0;
    }
    spline s(*current);
    const bs3_surf_def* bs = s.sur();
    double bu0 = used.u_range().low();
    double bu1 = used.u_range().high();
    double bv0 = used.v_range().low();
    double bv1 = used.v_range().high();
    const double knottol = bs3_surface_knottol();
    snap_to_knots(bs3_surface_knots_u(bs),
                  std::max(knottol, zm_spline_param_tolerance(bs, param_tol_dir_u, snap_share)),
                  bu0, bu1);
    snap_to_knots(bs3_surface_knots_v(bs),
                  std::max(knottol, zm_spline_param_tolerance(bs, param_tol_dir_v, snap_share)),
                  bv0, bv1);
    bool cut = false;
    if (!s.closed_u() && ntq_box_wraps_period(s, bu0, bu1, wrap_dir_u) == 0 &&
        !cut_direction(
            s, s.param_range_u(), bu0, bu1, [](spline& w, double u) { return w.split_u(u); },
            cut)) {
        return 0;
    }
    if (!s.closed_v() && ntq_box_wraps_period(s, bv0, bv1, wrap_dir_v) == 0 &&
        !cut_direction(
            s, s.param_range_v(), bv0, bv1, [](spline& w, double v) { return w.split_v(v); },
            cut)) {
        return 0;
    }
    // The cut keeps no more of the patch than the pcurves show, and they may
    // be off their edges.
    if (!cut || !zm_face_edges_stay_on(face, *current, s)) {
        return 0;
    }
    zm_set_face_geometry(face, new (source_file, __LINE__) SPLINE(s));
    return 1;
}

int ntq_box_wraps_period(const spline& s, double lo, double hi, int dir) {
    const bool periodic = dir == wrap_dir_u ? s.periodic_u() : s.periodic_v();
    if (!periodic) {
        return 0;
    }
    const QOR::interval r = dir == wrap_dir_u ? s.param_range_u() : s.param_range_v();
    const double p0 = r.low();
    const double p1 = r.high();
    const double period = p1 - p0;
    // A box that cannot be placed against the period is treated as reaching
    // past it, so that nothing is cut on its account.
    if (!(period > 0.0) || !std::isfinite(lo) || !std::isfinite(hi)) {
        return 1;
    }
    if (lo > p1) {
        const double turns = std::ceil((lo - p1) / period);
        lo -= turns * period;
        hi -= turns * period;
    }
    if (p0 > hi) {
        const double turns = std::ceil((p0 - hi) / period);
        lo += turns * period;
        hi += turns * period;
    }
    const double resabs = QOR::get_resabs();
    return p0 > lo + resabs || p1 < hi - resabs ? 1 : 0;
}

double zm_spline_param_tolerance(const bs3_surf_def* s, int dir, double x) {
    if (s == nullptr) {
        return 0.0;
    }
    const bool along_u = dir == param_tol_dir_u;
    const qstd::qor_vector<double> knots =
        along_u ? bs3_surface_knots_u(s) : bs3_surface_knots_v(s);
    int i = -1;
    const double span = zm_smallest_knot_span(knots.data(), static_cast<int>(knots.size()), i);
    // A degenerate knot vector has no span to scale: nothing is within
    // reach of its knots.
    if (!(span > 0.0) || i < 1) {
        return 0.0;
    }
    const double mid =
        0.5 * (knots[static_cast<std::size_t>(i - 1)] + knots[static_cast<std::size_t>(i)]);
    const QOR::interval other = along_u ? bs3_surface_range_v(s) : bs3_surface_range_u(s);
    const QOR::par_pos uv =
        along_u ? QOR::par_pos(mid, other.mid_pt()) : QOR::par_pos(other.mid_pt(), mid);
    QOR::position p;
    QOR::vector d[2];
    QOR::unit_vector dir1;
    QOR::unit_vector dir2;
    double k1 = 0.0;
    double k2 = 0.0;
    // Where the surface cannot be evaluated (a pole at the span's middle),
    // the knot tolerance is all that can be said.
    if (trapped_call([&] { bs3_surface_eval(uv, s, p, d); }) == 0) {
        return bs3_surface_knottol();
    }
    const double speed = (along_u ? d[0] : d[1]).len();
    if (speed <= QOR::get_resnor() ||
        trapped_call([&] { bs3_surface_prin_curv(uv, s, dir1, k1, dir2, k2); }) == 0) {
        return bs3_surface_knottol();
    }
    const double resabs = QOR::get_resabs();
    const double kappa = std::max(std::fabs(k1), std::fabs(k2));
    const double radius = std::max(resabs, 1.0 / std::max(resabs, kappa));
    const int degree = along_u ? bs3_surface_degree_u(s) : bs3_surface_degree_v(s);
    // A tenth of the half-chord of a circle of that radius with sagitta
    // resabs, over the estimated length of one control leg of the span.
    const double leg = speed * span / (degree + 1);
    const double t = std::sqrt(resabs * (2.0 * radius - resabs)) / leg / 10.0;
    return std::min(x, t) * span;
}
