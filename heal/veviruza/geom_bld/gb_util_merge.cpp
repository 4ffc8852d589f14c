#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/base/vector_types.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/geom_bld/curve_check.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util.hpp"
#include "heal/veviruza/geom_bld/gb_util_edit.hpp"
#include "heal/veviruza/stitch/geom_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/intersect/edge_fit.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace {

// Every merge removes an edge, so the passes end by themselves; the bound
// only guards against a merge that would bring an edge back.
constexpr int max_merge_passes = 1000;

// Which end of the visited edge's first coedge the neighbour joins.
enum class merge_side { end, start };

// The coedge's unit direction at its start or end, as it runs; none when it
// cannot be evaluated.
std::optional<QOR::vector> coedge_direction(COEDGE* c, merge_side at) {
    EDGE* e = c->edge();
    std::optional<QOR::vector> answer;
    error_trap([&] {
        const QOR::interval range = e->param_range();
        const bool at_coedge_end = at == merge_side::end;
        const bool at_edge_end = at_coedge_end == (c->sense() == FORWARD);
        const QOR::vector d = edge_param_dir(e, at_edge_end ? range.end_pt() : range.start_pt());
        answer = c->sense() == FORWARD ? d : -d;
    });
    return answer;
}

bool parallel(const QOR::vector& a, const QOR::vector& b) {
    return QOR::cross(a, b).len() <= 3e5 * QOR::get_resabs();
}

// The joint of two coedge directions is smooth when both are known and
// parallel.
bool smooth_joint(const std::optional<QOR::vector>& a, const std::optional<QOR::vector>& b) {
    return a && b && parallel(*a, *b);
}

// Two directions fold back onto each other: parallel and opposed.
bool folds_back(const std::optional<QOR::vector>& a, const std::optional<QOR::vector>& b) {
    return a && b && parallel(*a, *b) && QOR::dot(*a, *b) < 0.0;
}

LOOP* loop_of(COEDGE* c) {
    return c == nullptr ? nullptr : c->loop();
}

// The neighbour n of the visited edge at the side, when it joins the same
// two loops; null otherwise.
EDGE* same_faces_neighbour(EDGE* e, COEDGE* c, COEDGE* cp, merge_side side) {
    COEDGE* along = side == merge_side::end ? c->next() : c->previous();
    COEDGE* across = side == merge_side::end ? cp->previous() : cp->next();
    EDGE* n = along == nullptr ? nullptr : along->edge();
    if (n == nullptr || n == e || across == nullptr || across->edge() != n) {
        return nullptr;
    }
    COEDGE* n1 = n->coedge();
    COEDGE* n2 = n1 == nullptr ? nullptr : n1->partner_or_null();
    if (n2 == nullptr) {
        return nullptr;
    }
    const LOOP* a = loop_of(c);
    const LOOP* b = loop_of(cp);
    const LOOP* na = loop_of(n1);
    const LOOP* nb = loop_of(n2);
    return (a == na && b == nb) || (a == nb && b == na) ? n : nullptr;
}

double merge_tolerance(EDGE* e, COEDGE* c) {
    if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e)) {
        return a->box_tol();
    }
    // An edge that was never stitched is judged against its face's size,
    // at either end, so that it is treated alike whichever side is tried.
    return zm_edge_box_tolerance(get_face_of_coedge(c));
}

bool vertex_on_singular_line(VERTEX* v, COEDGE* c) {
    FACE* face = get_face_of_coedge(c);
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    if (v == nullptr || s == nullptr || !s->has_equation()) {
        return false;
    }
    return zm_is_singular_point(zm_get_vertex_position(v), s->equation()) != 0;
}

// What a merge must keep: how far the two edges and their pcurves stray
// from their faces and the area of those faces.
struct merge_measure {
    double deviation = 0.0;
    double pcurve_deviation = 0.0;
    double area = 0.0;
};

double edge_deviation(EDGE* e) {
    double deviation = -1.0;
    zm_edge_deviation_from_faces(e, 20, 1, deviation);
    return deviation;
}

// The largest distance of the pcurves of the edge's coedges from its curve,
// as the entity checker measures it; 1.0 when it cannot be measured.
double pcurve_deviation(EDGE* e) {
    double largest = 0.0;
    COEDGE* first = e->coedge();
    COEDGE* c = first;
    while (c != nullptr) {
        FACE* f = get_face_of_coedge(c);
        SURFACE* s = f == nullptr ? nullptr : zm_get_face_geometry(f);
        if (s != nullptr && s->has_equation()) {
            double d = 1.0;
            error_trap([&] { d = coedge_pcurve_deviation(c, s->equation(), QOR::get_resabs()); });
            largest = std::max(largest, d);
        }
        c = c->partner();
        if (c == first) {
            break;
        }
    }
    return largest;
}

merge_measure measure_before_merge(EDGE* e, EDGE* n, ENTITY_LIST& faces) {
    return {std::max(edge_deviation(e), edge_deviation(n)),
            std::max(pcurve_deviation(e), pcurve_deviation(n)), zm_faces_area(faces)};
}

bool pcurves_kept(const merge_measure& before, EDGE* n) {
    return pcurve_deviation(n) <= std::max(before.pcurve_deviation, QOR::get_resabs());
}

// A merge that leaves the surviving edge or its pcurves further from its
// faces than the two edges were, or changes the faces' area, made the model
// worse. The joined pcurves of a merge may part from the joined curve where
// the two pieces did not meet smoothly in the surface's parameters; the
// surviving edge's pcurves are then made afresh from its curve.
bool merge_kept_shape(const merge_measure& before, EDGE* n, ENTITY_LIST& faces) {
    const double allowed = std::max(before.deviation, QOR::get_resabs());
    const double deviation = edge_deviation(n);
    const double area = zm_faces_area(faces);
    if (deviation < 0.0 || deviation > allowed || !zm_area_kept(before.area, area)) {
        return false;
    }
    return pcurves_kept(before, n) || (zm_renew_edge_pcurves(n) && pcurves_kept(before, n));
}

// One attempt at merging e into n at v, undone entirely when it fails or
// changes the shape: the merge itself may already have trimmed or unlimited
// the curves.
bool try_merge(EDGE* e, EDGE* n, VERTEX* v, bool as_intcurves) {
    ENTITY_LIST faces;
    zm_get_faces_around_edge(e, faces);
    zm_get_faces_around_edge(n, faces);
    const merge_measure before = measure_before_merge(e, n, faces);
    int merged = 0;
    const outcome result = api_frame(bb_type::trial, [&](outcome& out) {
        if (as_intcurves) {
            zm_make_edge_curve_intcurve(e);
            zm_make_edge_curve_intcurve(n);
        }
        merged = zm_merge_edges_at_vertex(e, n, v, as_intcurves ? 0 : 1);
        if (merged == 0 || !merge_kept_shape(before, n, faces)) {
            merged = 0;
            out = kernel_api_failure();
        }
    });
    return result.ok() && merged != 0;
}

// The steps a to j for the neighbour n at the side; true when e was merged.
bool merge_at_side(EDGE* e, COEDGE* c, COEDGE* cp, EDGE* n, merge_side side, int require_small,
                   int check_healing, int require_g1) {
    if (check_healing != 0 && zm_get_geombuild_attrib(e) != nullptr &&
        zm_is_healing_required(e) == 0 && zm_is_healing_required(n) == 0) {
        return false;
    }
    const double tol = merge_tolerance(e, c);
    if (require_small != 0 && zm_is_small_edge(e, tol) == 0) {
        return false;
    }
    const bool tiny = zm_is_small_edge(e, tol / 5.0) != 0;
    const bool at_end = side == merge_side::end;
    COEDGE* after = c->next();
    COEDGE* before = c->previous();
    if (!tiny && require_g1 != 0) {
        const auto own = coedge_direction(c, side);
        const auto neighbour = at_end ? coedge_direction(after, merge_side::start)
                                      : coedge_direction(before, merge_side::end);
        if (!smooth_joint(own, neighbour)) {
            return false;
        }
    }
    if (tiny) {
        if (folds_back(coedge_direction(cp->previous(), merge_side::end),
                       coedge_direction(cp->next(), merge_side::start)) ||
            folds_back(coedge_direction(after, merge_side::start),
                       coedge_direction(before, merge_side::end))) {
            return false;
        }
    }
    VERTEX* v = at_end ? c->end() : c->start();
    if (vertex_on_singular_line(v, c)) {
        return false;
    }
    if (zm_edge_length(e) > zm_edge_length(n)) {
        return false;
    }
    if (!try_merge(e, n, v, false) && !try_merge(e, n, v, true)) {
        return false;
    }
    zm_set_geombuild_computed(n, 0);
    if (COEDGE* nc = n->coedge()) {
        zm_set_geombuild_computed(nc, 0);
        zm_set_geombuild_computed(nc->partner_or_null(), 0);
    }
    return true;
}

// Tries the end side and, when it was not examined, the start side.
bool merge_edge(EDGE* e, int require_small, int check_healing, int require_g1) {
    COEDGE* c = e->coedge();
    COEDGE* cp = c == nullptr ? nullptr : c->partner_or_null();
    if (cp == nullptr) {
        return false;
    }
    for (merge_side side : {merge_side::end, merge_side::start}) {
        if (EDGE* n = same_faces_neighbour(e, c, cp, side)) {
            return merge_at_side(e, c, cp, n, side, require_small, check_healing, require_g1);
        }
    }
    return false;
}

}  // namespace

void zm_merge_edges_between_face_pairs(ENTITY* entity, int require_small, int check_healing,
                                       int require_g1) {
    if (entity == nullptr || is_entity_type(entity, 1, EDGE_TYPE)) {
        return;
    }
    bool merged = true;
    for (int pass = 0; merged && pass < max_merge_passes; ++pass) {
        merged = false;
        ENTITY_LIST edges;
        get_entities_of_type(EDGE_TYPE, entity, edges);
        for (int i = 0; i < edges.count(); ++i) {
            auto* e = static_cast<EDGE*>(edges[i]);
            if (e == nullptr || e->is_lost()) {
                continue;
            }
            if (merge_edge(e, require_small, check_healing, require_g1)) {
                merged = true;
            }
        }
    }
}
