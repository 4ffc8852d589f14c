/*
 * Answers questions about single entities from their geometry-building attributes, and offers a
 * few geometric helpers for edits. The attribute questions go through one lookup that ends in a
 * typed pointer or null, and each caller turns null into its own default. The tangency questions
 * add a test of whether the edge's sides are analytic. The area functions work as a pair: sum the
 * faces before an edit and again after it, then compare the two sums.
 */
#include "heal/veviruza/geom_bld/gb_util.hpp"

#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// The lookup may yield an attribute of another kind, so the type is tested before the downcast; a
// mismatch counts as no attribute.
ATTRIB_ZM_ENT_GEOMBUILD_BASE* geombuild_attrib(ENTITY* entity) {
    if (entity == nullptr) {
        return nullptr;
    }
    ATTRIB_ZM_ENT* a = zm_get_geombuild_attrib(entity);
    return is_ATTRIB_ZM_ENT_GEOMBUILD_BASE(a) ? static_cast<ATTRIB_ZM_ENT_GEOMBUILD_BASE*>(a)
                                              : nullptr;
}

ATTRIB_ZM_ENT_GEOMBUILD_EDGE* edge_attrib(EDGE* edge) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = geombuild_attrib(edge);
    return is_ATTRIB_ZM_ENT_GEOMBUILD_EDGE(a) ? static_cast<ATTRIB_ZM_ENT_GEOMBUILD_EDGE*>(a)
                                              : nullptr;
}

// Both sides analytic by the coedge details the attribute keeps.
bool both_sides_analytic(const ATTRIB_ZM_ENT_GEOMBUILD_EDGE& a) {
    zm_coedge_details first;
    zm_coedge_details second;
    a.get_coedge_details(first, second);
    return first.is_analytic() != 0 && second.is_analytic() != 0;
}

}  // namespace

int zm_is_geombuild_computed(ENTITY* entity) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = geombuild_attrib(entity);
    return a == nullptr ? 0 : a->is_computed();
}

int zm_is_geombuild_bad(ENTITY* entity) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = geombuild_attrib(entity);
    return a == nullptr ? 1 : a->is_bad();
}

int zm_is_healing_required(ENTITY* entity) {
    ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = geombuild_attrib(entity);
    return a == nullptr ? 1 : a->is_healing_required();
}

void zm_set_geombuild_computed(ENTITY* entity, int flag) {
    if (ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = geombuild_attrib(entity)) {
        a->set_computed(flag);
    }
}

double zm_get_edge_tang_tol(EDGE* edge) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = edge_attrib(edge);
    return a == nullptr ? -1.0 : a->tang_tol();
}

// Analytic sides are read here from the faces' present surfaces, whereas
// zm_is_nonanalytic_edge_tangential relies on the details recorded in the attribute. The tangency
// itself comes from the attribute in both, so an edge without one gives 0.
int zm_is_analytic_edge_tangential(EDGE* edge, int level) {
    COEDGE* c = edge == nullptr ? nullptr : edge->coedge();
    COEDGE* p = c == nullptr ? nullptr : c->partner_or_null();
    // The partner's partner must lead back to the first coedge. This turns away an edge with a
    // single coedge and one whose partner ring holds three or more.
    if (p == nullptr || p->partner() != c) {
        return 0;
    }
    FACE* f1 = get_face_of_coedge(c);
    FACE* f2 = get_face_of_coedge(p);
    SURFACE* s1 = f1 == nullptr ? nullptr : zm_get_face_geometry(f1);
    SURFACE* s2 = f2 == nullptr ? nullptr : zm_get_face_geometry(f2);
    if (s1 == nullptr || s2 == nullptr || is_SPLINE(s1) || is_SPLINE(s2)) {
        return 0;
    }
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = edge_attrib(edge);
    return a == nullptr ? 0 : a->is_tangential(level);
}

int zm_is_nonanalytic_edge_tangential(EDGE* edge, int level) {
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = edge_attrib(edge);
    if (a == nullptr || both_sides_analytic(*a)) {
        return 0;
    }
    return a->is_tangential(level);
}

int zm_edge_needs_tangency_healing(EDGE* edge, int level) {
    // The attribute is asked for, not assumed: an edge without one has
    // nothing recorded that could need healing.
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = edge_attrib(edge);
    if (a == nullptr || both_sides_analytic(*a) || a->is_tangential(level) == 0) {
        return 0;
    }
    return a->is_healing_required() != 0 ? 1 : 0;
}

int zm_is_singular_point(const QOR::position& point, const surface& s) {
    QOR::par_pos uv;
    // A point whose parameters cannot be found also gives 0, so 0 does not prove the point
    // regular.
    if (zm_wrap_surface_param(s, &uv, point, nullptr) == 0) {
        return 0;
    }
    return geom_check::on_singular_line(s, uv) ? 1 : 0;
}

void zm_reset_param_ranges_and_boxes(BODY* body) {
    if (body == nullptr) {
        return;
    }
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        e->recalculate_param_range();
        e->set_bound(nullptr);
    }
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        f->set_bound(nullptr);
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            l->set_bound(nullptr);
        }
    }
    body->set_bound(nullptr);
}

double zm_faces_area(ENTITY_LIST& faces) {
    double total = 0.0;
    for (int i = 0; i < faces.count(); ++i) {
        double area = 0.0;
        if (faces[i] != nullptr && api_ent_area(faces[i], 1e-3, area).ok()) {
            // Absolute values keep areas of opposite sign from cancelling. A face that fails in
            // only one of two sums shows up as a change of area.
            total += std::fabs(area);
        }
    }
    return total;
}

bool zm_area_kept(double before, double after) {
    // The margin scales with the area before the edit: from 200, a result of 200.15 is kept and
    // 200.3 is not, as the margin is 0.2 plus resabs. With nothing before, only resabs remains.
    return std::fabs(after - before) <= 1e-3 * before + QOR::get_resabs();
}
