#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/periods.hpp"
#include "platform/intersect/intersections.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/face_operations.hpp"

namespace {

constexpr double max_cross = 0.707;
constexpr double max_cross_tangential_end = 0.866;
// Samples along an edge at which its own curve must lie on both faces to be
// kept as it is.
constexpr int fit_samples = 20;
constexpr double exact_fit_share = 0.25;

// Five points of the old curve over the edge, and its directions at the
// middle and the ends.
struct edge_samples {
    std::array<QOR::position, 5> p;
    QOR::unit_vector t_mid;
    QOR::unit_vector t_start;
    QOR::unit_vector t_end;
};

bool sample_curve(const curve& c, double a, double h, edge_samples& out) {
    return trapped_call([&] {
               for (int i = 0; i < 5; ++i) {
                   out.p[i] = c.eval_position(a + h * i / 4.0);
               }
               out.t_mid = c.eval_direction(a + h / 2.0);
               out.t_start = c.eval_direction(a);
               out.t_end = c.eval_direction(a + h);
           }) != 0;
}

bool sample_old_curve(EDGE* e, edge_samples& out) {
    CURVE* old = e->geometry();
    if (old == nullptr || !old->has_equation()) {
        return false;
    }
    const QOR::interval range = e->curve_param_range();
    return sample_curve(old->equation(), range.start_pt(), range.length(), out) &&
           range.length() > 0.0;
}

// The older rebuild sampled the edge's current curve between the
// parameters of its ends.
bool sample_current_curve(EDGE* e, edge_samples& out) {
    CURVE* current = zm_get_edge_geometry(e);
    double t0 = 0.0;
    double t1 = 0.0;
    if (current == nullptr || !current->has_equation() ||
        ntq_get_params_of_edge(e, t0, t1, 0) == 0) {
        return false;
    }
    return sample_curve(current->equation(), t0, t1 - t0, out);
}

// How one candidate lies against the old curve's samples.
struct candidate_fit {
    bool ends_projected = false;
    bool interior_projected = false;
    bool inside = false;
    double mean = 0.0;
    QOR::unit_vector t0;
    QOR::unit_vector t2;
    QOR::unit_vector t4;
    // The candidate's parameters matching the edge's ends, in increasing
    // order along it.
    double start = 0.0;
    double end = 0.0;
};

// A start parameter for projecting onto an intcurve: the parameter of its
// spline nearest the point, in the curve's own direction.
std::unique_ptr<double> spline_guess(const curve& k, const QOR::position& p) {
    if (k.type() != curve_type::intcurve) {
        return nullptr;
    }
    const auto& ic = static_cast<const intcurve&>(k);
    if (ic.cur() == nullptr) {
        return nullptr;
    }
    double t = 0.0;
    if (trapped_call([&] { t = bs3_curve_estimate_param(ic.cur(), p); }) == 0) {
        return nullptr;
    }
    return std::make_unique<double>(ic.reversed() ? -t : t);
}

bool project(const curve& k, const QOR::position& p, const double* guess, QOR::position& foot,
             QOR::unit_vector& tangent, double& t) {
    return zm_wrap_curve_point_perp(k, p, &foot, &tangent, guess, &t, 0) != 0;
}

// The candidate's parameter interval that matches the edge, [t0, t4], in
// increasing order along the candidate.
void candidate_interval(const curve& k, bool reversed, double& t0, double& t4) {
    if (reversed) {
        std::swap(t0, t4);
    }
    const double resmch = QOR::get_resmch();
    if (k.periodic()) {
        const double period = k.param_period();
        t4 = first_branch_from(t4, t0, period);
        if (std::fabs(t4 - t0) <= resmch) {
            t4 = t0 + period;
        }
        return;
    }
    if (k.closed()) {
        // A closed curve that is not periodic: the edge may start where the
        // curve's range ends; it then runs from the range's start, and an
        // end that falls back onto the start means the whole range.
        const QOR::interval range = k.param_range();
        if (std::fabs(t0 - range.end_pt()) <= resmch) {
            t0 = range.start_pt();
        }
        if (std::fabs(t4 - t0) <= resmch) {
            t4 = range.end_pt();
        }
    }
}

// legacy: the older scoring, which projects without guesses and asks only
// that the interior feet lie within an open intcurve's range.
candidate_fit fit_candidate(const curve& k, const edge_samples& s, bool legacy) {
    candidate_fit fit;
    std::array<QOR::position, 5> feet;
    double t0 = 0.0;
    double t4 = 0.0;
    const auto g0 = legacy ? nullptr : spline_guess(k, s.p[0]);
    const auto g4 = legacy ? nullptr : spline_guess(k, s.p[4]);
    if (!project(k, s.p[0], g0.get(), feet[0], fit.t0, t0) ||
        !project(k, s.p[4], g4.get(), feet[4], fit.t4, t4)) {
        return fit;
    }
    fit.ends_projected = true;
    const bool reversed = QOR::dot(s.t_start, fit.t0) < -max_cross;
    candidate_interval(k, reversed, t0, t4);
    fit.start = std::min(t0, t4);
    fit.end = std::max(t0, t4);
    std::array<double, 3> guesses{t0 + (t4 - t0) / 4.0, t0 + (t4 - t0) / 2.0,
                                  t0 + (t4 - t0) * 3.0 / 4.0};
    if (reversed) {
        std::swap(guesses[0], guesses[2]);
    }
    const double period = k.periodic() ? k.param_period() : 0.0;
    const double lo = std::min(t0, t4);
    const double hi = std::max(t0, t4);
    fit.interior_projected = true;
    fit.inside = true;
    for (int i = 1; i <= 3; ++i) {
        QOR::unit_vector tangent;
        double t = 0.0;
        if (!project(k, s.p[i], legacy ? nullptr : &guesses[i - 1], feet[i], tangent, t)) {
            fit.interior_projected = false;
            fit.inside = false;
            continue;
        }
        t = first_branch_from(t, t0, period);
        fit.inside = fit.inside &&
                     (legacy ? zm_pos_inside_intcurve_range(k, feet[i]) != 0 : lo <= t && t <= hi);
        if (i == 2) {
            fit.t2 = tangent;
        }
    }
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        sum += QOR::distance(s.p[i], feet[i]);
    }
    fit.mean = sum / 5.0;
    return fit;
}

double cross_len(const QOR::vector& a, const QOR::vector& b) {
    return QOR::cross(a, b).len();
}

// The unlimited copy of a candidate, owned by the caller.
std::unique_ptr<curve> unlimited_copy(const curve& k) {
    std::unique_ptr<curve> copy(k.make_copy());
    copy->unlimit();
    return copy;
}

struct choice {
    std::unique_ptr<curve> chosen;
    QOR::unit_vector t_ref;
    double start = 0.0;
    double end = 0.0;
};

// Several candidates: the one closest on average within the tolerance that
// runs along the edge everywhere, a later equal one winning.
int choose_among(EDGE* e, surf_surf_int* list, const edge_samples& s, double tol, bool legacy,
                 choice& out) {
    double best = 10.0 * tol;
    for (surf_surf_int* node = list; node != nullptr; node = node->next) {
        if (node->cur == nullptr) {
            continue;
        }
        std::unique_ptr<curve> k = unlimited_copy(*node->cur);
        const candidate_fit fit = fit_candidate(*k, s, legacy);
        if (!fit.ends_projected || !fit.interior_projected || fit.mean > tol || fit.mean > best ||
            cross_len(fit.t2, s.t_mid) >= max_cross || cross_len(fit.t0, s.t_start) >= max_cross ||
            cross_len(fit.t4, s.t_end) >= max_cross || !fit.inside ||
            zm_curve_on_edge_faces(*k, e, 10) == 0) {
            continue;
        }
        best = fit.mean;
        out.t_ref = fit.t2;
        out.start = fit.start;
        out.end = fit.end;
        out.chosen = std::move(k);
    }
    return out.chosen ? edge_rebuild_code::rebuilt : edge_rebuild_code::none_accepted;
}

int choose_single(EDGE* e, const curve& candidate, const edge_samples& s, double tol,
                  bool analytic_edge, bool legacy, choice& out) {
    std::unique_ptr<curve> k = unlimited_copy(candidate);
    const candidate_fit fit = fit_candidate(*k, s, legacy);
    if (!fit.ends_projected || !fit.interior_projected) {
        return edge_rebuild_code::single_refused;
    }
    const double end_limit =
        zm_is_nonanalytic_edge_tangential(e, 0) != 0 ? max_cross_tangential_end : max_cross;
    const double limit = analytic_edge ? tol : zm_single_curve_fit_tol(e);
    if (!fit.inside || cross_len(s.t_mid, fit.t2) >= max_cross ||
        cross_len(fit.t0, s.t_start) >= end_limit || cross_len(fit.t4, s.t_end) >= end_limit ||
        zm_curve_on_edge_faces(*k, e, 10) == 0 || fit.mean >= limit) {
        return edge_rebuild_code::single_refused;
    }
    out.t_ref = fit.t2;
    out.start = fit.start;
    out.end = fit.end;
    out.chosen = std::move(k);
    return edge_rebuild_code::rebuilt;
}

// A tolerant edge that gets an exact curve becomes exact itself; an exact
// edge loses a tolerant start vertex, else a tolerant end vertex.
void make_exact(EDGE*& e) {
    if (version_below(bv::v2140000)) {
        return;
    }
    if (is_TEDGE(e)) {
        EDGE* exact = nullptr;
        replace_tedge_with_edge(static_cast<TEDGE*>(e), exact, 0, 0);
        if (exact != nullptr) {
            e = exact;
        }
        return;
    }
    for (VERTEX* v : {e->start(), e->end()}) {
        if (is_TVERTEX(v)) {
            VERTEX* exact = nullptr;
            replace_tvertex_with_vertex(static_cast<TVERTEX*>(v), exact, 0);
            return;
        }
    }
}

// The largest distance of the chosen curve from the edge's faces over the
// part that matches the edge; a large value when it cannot be measured.
double chosen_deviation(EDGE* e, const choice& picked) {
    COEDGE* c = e->coedge();
    FACE* faces[2] = {get_face_of_coedge(c), get_face_of_coedge(c->partner_or_null())};
    double worst = 0.0;
    for (int i = 0; i <= fit_samples; ++i) {
        const double t = picked.start + (picked.end - picked.start) * i / fit_samples;
        QOR::position p;
        if (zm_wrap_curve_eval_position(*picked.chosen, t, &p) == 0) {
            return 1.0;
        }
        for (FACE* f : faces) {
            worst = std::max(worst, zm_face_surface_distance(f, p));
        }
    }
    return worst;
}

// A new curve is only taken where it lies on the faces better than the old
// one: an intersection fitted more loosely than the curve it replaces would
// make a sound edge worse.
bool fits_better_than_old(EDGE* e, double new_deviation) {
    double old_deviation = -1.0;
    zm_edge_deviation_from_faces(e, fit_samples, 1, old_deviation);
    return old_deviation < 0.0 || new_deviation < old_deviation;
}

// The older rebuild kept the curve as the intersection made it and turned
// the edge round instead, and dropped an intcurve edge's pcurves without
// making new ones; its tolerant entities stayed tolerant.
void set_curve_as_before(EDGE* e, std::unique_ptr<curve> chosen, bool runs_against) {
    if (runs_against) {
        zm_set_edge_sense(e, zm_get_edge_sense(e) == FORWARD ? REVERSED : FORWARD);
    }
    const bool intcurve = chosen->type() == curve_type::intcurve;
    zm_set_edge_geometry(e, make_curve(*chosen));
    if (intcurve) {
        zm_clear_coedge_pcurves(e);
    }
}

}  // namespace

bool zm_renew_edge_pcurves(EDGE* e) {
    zm_clear_coedge_pcurves(e);
    COEDGE* first = e->coedge();
    COEDGE* c = first;
    bool all_made = true;
    do {
        if (coedge_needs_pcurve(c) && zm_add_pcurve_to_coedge(c) == 0) {
            all_made = false;
        }
        c = c->partner();
    } while (c != nullptr && c != first);
    return all_made;
}

void zm_clear_coedge_pcurves(EDGE* edge) {
    COEDGE* first = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* c = first;
    while (c != nullptr) {
        if (c->geometry() != nullptr) {
            zm_set_coedge_geometry(c, nullptr);
        }
        c = c->partner();
        if (c == first) {
            break;
        }
    }
}

int zm_keep_fitting_edge_curve(EDGE* edge) {
    if (edge == nullptr || edge->geometry() == nullptr ||
        edge->geometry() != zm_get_edge_geometry(edge)) {
        return 0;
    }
    double deviation = -1.0;
    if (zm_edge_deviation_from_faces(edge, fit_samples, 1, deviation) != 0) {
        return 1;
    }
    // A tolerant edge whose curve stays within its tolerance is sound as it
    // is.
    const double allowed =
        is_TEDGE(edge) ? static_cast<TEDGE*>(edge)->get_tolerance() : QOR::get_resabs();
    return deviation >= 0.0 && deviation <= allowed ? 1 : 0;
}

double zm_single_curve_fit_tol(EDGE* edge) {
    double r = 10.0 * zm_edge_geombuild_tol(edge);
    for (VERTEX* v : {edge->start(), edge->end()}) {
        if (v == nullptr) {
            continue;
        }
        ENTITY_LIST faces;
        zm_get_faces_around_vertex(v, faces);
        for (int i = 0; i < faces.count(); ++i) {
            if (ENTITY* f = faces[i]) {
                r = std::max(r, zm_get_entity_box(f).diagonal() / 20.0);
            }
        }
    }
    return r;
}

int zm_choose_edge_intersection_curve(EDGE*& edge, surf_surf_int* list, double tol) {
    using namespace edge_rebuild_code;
    if (edge == nullptr || list == nullptr) {
        return list == nullptr ? no_intersection : unusable;
    }
    if (tol < QOR::get_resabs()) {
        tol = zm_edge_geombuild_tol(edge);
    }
    const bool analytic_edge = zm_is_analytic_analytic_edge(edge) != 0;
    if (analytic_edge) {
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
        const double m = a == nullptr ? -1.0 : a->edge_movemnt_tol();
        if (0.0 < m && m < tol) {
            tol = m;
        }
    }
    const bool legacy = version_below(bv::v2130000);
    edge_samples samples;
    if (legacy ? !sample_current_curve(edge, samples) : !sample_old_curve(edge, samples)) {
        if (legacy) {
            return unusable;
        }
        return count_surf_surf_ints(list) > 1 ? none_accepted : single_refused;
    }
    choice picked;
    const int code = list->next != nullptr ? choose_among(edge, list, samples, tol, legacy, picked)
                                           : choose_single(edge, *list->cur, samples, tol,
                                                           analytic_edge, legacy, picked);
    if (code != rebuilt) {
        return code;
    }
    const double deviation = chosen_deviation(edge, picked);
    if (!fits_better_than_old(edge, deviation)) {
        return list->next != nullptr ? none_accepted : single_refused;
    }
    const bool runs_against = QOR::dot(picked.t_ref, samples.t_mid) < 0.0;
    if (legacy) {
        set_curve_as_before(edge, std::move(picked.chosen), runs_against);
        return rebuilt;
    }
    if (runs_against) {
        picked.chosen->negate();
    }
    // The new curve, the exact edge and the pcurves go in together or not at
    // all: an edge left without a pcurve its face needs is worse than the
    // old curve.
    EDGE* const old_edge = edge;
    const outcome changed = api_frame(bb_type::trial, [&](outcome& out) {
        // Only a curve that lies on both faces well within the exact
        // resolution lets a tolerant edge become exact: a fitted curve strays
        // further between the samples.
        if (deviation <= exact_fit_share * QOR::get_resabs()) {
            make_exact(edge);
        }
        zm_set_edge_geometry(edge, make_curve(*picked.chosen));
        if (!zm_renew_edge_pcurves(edge)) {
            out = kernel_api_failure();
        }
    });
    if (!changed.ok()) {
        edge = old_edge;
        return list->next != nullptr ? none_accepted : single_refused;
    }
    return rebuilt;
}
