/*
 * Keeps what the solver knows of one vertex's place and narrows it step by step to a point. The
 * domain lists the surfaces, curves and points found so far; the node ties that domain to a vertex
 * through an attribute and backs itself up before changing it. update_domain is the step that also
 * moves the vertex, and fix_domain ends in it, while recompute_domain only swaps the curve. Both
 * cleanup and lose drain the domain first, because the lists are the only record of which curves
 * and points hold a use.
 */
#include "heal/veviruza/solver/uv_node.hpp"

#include <algorithm>
#include <new>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

int ZM_UVertSnap_TYPE = 0;
restore_subclasses ZM_UVertSnap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/uv_node";
constexpr const char* save_name = "ZM_UVertSnap";
}  // namespace

// -------- ZM_Domain --------

void ZM_Domain::add_surface(SURFACE* surface) {
    // Unlike a curve or a point, a surface takes no use here, so cleanup can clear this list
    // without giving anything back.
    surfaces_.add(surface);
}

// A curve already listed keeps its one use, so that the uses always match
// the list.
void ZM_Domain::add_curve(CURVE* curve) {
    if (curve == nullptr || curves_.lookup(curve) >= 0) {
        return;
    }
    curves_.add(curve);
    curve->add();
}

// The point takes a use: the vertex's point may be replaced later, and the
// domain must not be left holding a lost one.
void ZM_Domain::add_apoint(APOINT* point) {
    if (point == nullptr || points_.lookup(point) >= 0) {
        return;
    }
    points_.add(point);
    point->add();
}

APOINT* ZM_Domain::get_apoint() const {
    return points_.count() > 0 ? static_cast<APOINT*>(points_[0]) : nullptr;
}

void ZM_Domain::clear_curves() {
    for (int i = 0; i < curves_.count(); ++i) {
        // The loop runs over the full count, so empty slots are skipped. The uses go back before
        // the list is cleared, as nothing else remembers them.
        if (ENTITY* curve = curves_[i]) {
            curve->remove(1);
        }
    }
    curves_.clear();
}

// Since the kind is untouched, a cleaned domain can still answer DOMAIN_POINT while get_apoint
// returns null; callers must not infer a point from the kind alone.
void ZM_Domain::cleanup() {
    surfaces_.clear();
    clear_curves();
    for (int i = 0; i < points_.count(); ++i) {
        if (ENTITY* point = points_[i]) {
            point->remove(1);
        }
    }
    points_.clear();
}

// -------- ZM_UVertSnap --------

ATTRIB_ZM_DEFINE(ZM_UVertSnap, ZM_GNode, ZM_UVertSnap_LEVEL, save_name, source_file,
                 ZM_GNode_subclasses)

ZM_UVertSnap::ZM_UVertSnap() = default;

// The link runs both ways: the attribute is handed this node and the node keeps the attribute.
// lose_vertex_attrib takes it apart again.
ZM_UVertSnap::ZM_UVertSnap(VERTEX* vertex)
    : vertex_attrib_(new (source_file, __LINE__) ATTRIB_ZM_VERTEX_SNAP(vertex, this)) {}

// The attribute may have gone with its vertex; the node then has none.
VERTEX* ZM_UVertSnap::owner_vertex() const {
    if (vertex_attrib_ == nullptr || vertex_attrib_->is_lost()) {
        return nullptr;
    }
    ENTITY* owner = vertex_attrib_->owner();
    return is_VERTEX(owner) ? static_cast<VERTEX*>(owner) : nullptr;
}

// The backup covers this node, not the vertex, and is taken even when null is returned.
VERTEX* ZM_UVertSnap::owner_vertex_for_change() {
    backup();
    return owner_vertex();
}

// The kind is taken as given and not checked against the lists. A null list leaves the matching
// entries alone, so a domain narrowed to a point still holds the surfaces and curves that led
// there. Entries of the wrong class are skipped.
void ZM_UVertSnap::update_domain(Domain kind, const ENTITY_LIST* surfaces,
                                 const ENTITY_LIST* curves, const ENTITY_LIST* points) {
    backup();
    domain_.set_domain(kind);
    if (surfaces != nullptr) {
        for (int i = 0; i < surfaces->count(); ++i) {
            if (is_SURFACE((*surfaces)[i])) {
                domain_.add_surface(static_cast<SURFACE*>((*surfaces)[i]));
            }
        }
    }
    if (curves != nullptr) {
        for (int i = 0; i < curves->count(); ++i) {
            if (is_CURVE((*curves)[i])) {
                domain_.add_curve(static_cast<CURVE*>((*curves)[i]));
            }
        }
    }
    // When the first entry is no APOINT, no point is taken and the vertex stays, though the kind
    // has already been set.
    if (points != nullptr && points->count() > 0 && is_APOINT((*points)[0])) {
        auto* point = static_cast<APOINT*>((*points)[0]);
        domain_.add_apoint(point);
        VERTEX* vertex = owner_vertex();
        // Identity is compared, not coordinates: the vertex's own APOINT is not set again, but
        // another one at the same place replaces it.
        if (vertex != nullptr && zm_get_vertex_geometry(vertex) != point) {
            zm_set_vertex_geometry(vertex, point);
        }
    }
}

namespace {

// The common line of two planes, rooted at the foot of `near` on it, when
// that foot lies within `tol` of `near`; null otherwise (parallel planes,
// curved surfaces, a line that passes too far away).
CURVE* common_line_near(const SURFACE* a, const SURFACE* b, const QOR::position& near, double tol) {
    if (!is_PLANE(a) || !is_PLANE(b)) {
        return nullptr;
    }
    straight line;
    if (zm_intersect_planes(static_cast<const PLANE*>(a)->equation(),
                            static_cast<const PLANE*>(b)->equation(), &line) == 0) {
        return nullptr;
    }
    // Projects `near` onto the line. With root (0,0,0), direction (1,0,0) and near (3,0.001,0) the
    // dot product is 3, so the foot is (3,0,0), 0.001 away; a tol of 0.01 accepts it, a tol of
    // 0.001 or less does not.
    const QOR::position foot =
        line.root_point() + QOR::dot(near - line.root_point(), line.direction()) * line.direction();
    if ((foot - near).len() >= tol) {
        return nullptr;
    }
    // The new curve has no use yet; recompute_domain gives it one by add_curve.
    return new (source_file, __LINE__) STRAIGHT(foot, line.direction());
}

}  // namespace

// The number of surfaces decides which kind is consistent: one asks for a surface domain, two for
// a curve, any other number for a point. Only the case of two surfaces uses tol or changes the
// node.
int ZM_UVertSnap::recompute_domain(double tol) {
    const ENTITY_LIST& surfaces = domain_.surfaces();
    const int n = surfaces.iteration_count();
    const Domain kind = domain_.get_domain();
    if (n == 1) {
        return kind == DOMAIN_SURFACE ? 1 : 3;
    }
    // No surfaces at all also lands here, so a free domain without surfaces gives 3.
    if (n != 2) {
        return kind == DOMAIN_POINT ? 1 : 3;
    }
    VERTEX* vertex = owner_vertex();
    if (kind != DOMAIN_CURVE || vertex == nullptr) {
        return 3;
    }
    auto* a = static_cast<SURFACE*>(surfaces[0]);
    auto* b = static_cast<SURFACE*>(surfaces[1]);
    CURVE* line = nullptr;
    // Two planes are solved directly; any other pair goes to the general intersection near the
    // vertex.
    if (is_PLANE(a) && is_PLANE(b)) {
        line = common_line_near(a, b, zm_get_vertex_position(vertex), tol);
    } else if (zm_intersect_surfaces_near_vertex(a, b, line, vertex, tol) == 0) {
        line = nullptr;
    }
    if (line == nullptr) {
        return 3;
    }
    // The old curves are dropped only once a new one is in hand, so each return of 3 above leaves
    // the domain as it was.
    backup();
    domain_.clear_curves();
    domain_.add_curve(line);
    return 1;
}

int ZM_UVertSnap::fix_domain() {
    VERTEX* vertex = owner_vertex();
    const Domain kind = domain_.get_domain();
    // Tested before the vertex, so a point domain gives 1 even when the node has lost its vertex.
    if (kind == DOMAIN_POINT) {
        return 1;
    }
    if (vertex == nullptr || (kind != DOMAIN_SURFACE && kind != DOMAIN_CURVE)) {
        return 3;
    }
    const QOR::position p = zm_get_vertex_position(vertex);
    QOR::position foot;
    int found = 0;
    if (kind == DOMAIN_SURFACE) {
        const ENTITY_LIST& surfaces = domain_.surfaces();
        const auto* s = surfaces.count() > 0 ? static_cast<const SURFACE*>(surfaces[0]) : nullptr;
        QOR::unit_vector normal;
        found =
            s != nullptr && s->has_equation()
                ? zm_wrap_surface_point_perp(s->equation(), p, &foot, &normal, nullptr, nullptr, 0)
                : 0;
    } else {
        const ENTITY_LIST& curves = domain_.curves();
        const auto* c = curves.count() > 0 ? static_cast<const CURVE*>(curves[0]) : nullptr;
        QOR::unit_vector tangent;
        found =
            c != nullptr && c->has_equation()
                ? zm_wrap_curve_point_perp(c->equation(), p, &foot, &tangent, nullptr, nullptr, 0)
                : 0;
    }
    // Written as a negated "less than" so that a distance that is not a number is refused too.
    // With a tolerance of 0.001, a foot 0.0005 away is taken, while one exactly 0.001 away gives
    // 3.
    if (found == 0 || !((foot - p).len() < zm_vertex_geombuild_tol(vertex))) {
        return 3;
    }
    ENTITY_LIST points;
    points.add(new (source_file, __LINE__) APOINT(foot));
    // Does the backup, takes the use of the point and moves the vertex. Nothing in the node was
    // changed before this call.
    update_domain(DOMAIN_POINT, nullptr, nullptr, &points);
    return 2;
}

void ZM_UVertSnap::get_analytic_surfaces_around_node(ENTITY_LIST& surfaces) {
    backup();
    if (VERTEX* vertex = owner_vertex()) {
        zm_get_non_spline_surfaces_around_vertex(vertex, surfaces);
    }
}

void ZM_UVertSnap::get_common_analytic_surfaces_from_node(const ZM_UVSurfSnap* node,
                                                          ENTITY_LIST& surfaces) const {
    VERTEX* vertex = owner_vertex();
    if (vertex == nullptr || node == nullptr) {
        return;
    }
    // Gathered apart from `surfaces`, which may already hold results: snap_out passes the same
    // list for one out node after another.
    ENTITY_LIST around;
    zm_get_non_spline_surfaces_around_vertex(vertex, around);
    const ENTITY_LIST& of_node = node->surfaces();
    for (int i = 0; i < around.count(); ++i) {
        if (around[i] != nullptr && of_node.lookup(around[i]) >= 0) {
            surfaces.add(around[i]);
        }
    }
}

double ZM_UVertSnap::node_tolerance() const {
    VERTEX* vertex = owner_vertex();
    if (vertex == nullptr) {
        return -1.0;
    }
    ENTITY_LIST faces;
    zm_get_non_spline_faces_around_vertex(vertex, faces);
    double tol = -1.0;
    for (int i = 0; i < faces.count(); ++i) {
        if (!is_FACE(faces[i])) {
            continue;
        }
        ATTRIB_ZM_ENT_GEOMBUILD_FACE* a = find_face_geombuild_attrib(static_cast<FACE*>(faces[i]));
        const double face_tol = a == nullptr ? -1.0 : a->get_face_mov_tol();
        // The result depends on the order of the faces. Tolerances 0.01, -1, 0.02 run 0.01, -1,
        // 0.02 and give 0.02; in the order 0.01, 0.02, -1 they give -1, and snap_out then lowers
        // no neighbour.
        tol = tol < 0.0 ? face_tol : std::min(tol, face_tol);
    }
    return tol;
}

// Expects a tol of zero or more, as snap_out ensures: -1 would overwrite every tolerance already
// set, since each of those is larger.
void ZM_UVertSnap::lower_adjacent_node_tols(double tol) {
    const ENTITY_LIST& adjacent = neighbours_orig();
    for (int i = 0; i < adjacent.count(); ++i) {
        if (!is_ZM_SurfSnap(adjacent[i])) {
            continue;
        }
        auto* node = static_cast<ZM_SurfSnap*>(adjacent[i]);
        if (node->get_node_tol() < 0.0 || node->get_node_tol() > tol) {
            node->set_node_tol(tol);
        }
    }
}

void ZM_UVertSnap::lose_vertex_attrib() {
    ATTRIB_ZM_VERTEX_SNAP* attrib = vertex_attrib_;
    if (attrib == nullptr) {
        return;
    }
    backup();
    // Cleared before the attribute is lost, so a call that comes back here during that loss finds
    // null and stops.
    vertex_attrib_ = nullptr;
    if (!attrib->is_lost()) {
        attrib->free_vert_snap();
        attrib->lose();
    }
}

// May be followed by lose: the emptied lists and the null attribute pointer leave those steps
// nothing to release twice.
void ZM_UVertSnap::cleanup() {
    backup();
    domain_.cleanup();
    ZM_GNode::cleanup();
    lose_vertex_attrib();
}

// A node lost without its cleanup still gives its curves back.
void ZM_UVertSnap::lose() {
    if (is_lost()) {
        return;
    }
    backup();
    domain_.cleanup();
    lose_vertex_attrib();
    // Comes last, so the domain and the attribute are released while the node itself is not yet
    // lost.
    ZM_GNode::lose();
}

// Only the names are saved: the domain is working state.
void ZM_UVertSnap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_UVertSnap_LEVEL);
    ZM_GNode::save_common(out);
}

void ZM_UVertSnap::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_UVertSnap_LEVEL);
    ZM_GNode::restore_common(in);
    // No attribute was written, so the field gets the index -1. It is not an address and must not
    // be followed before fix_from_array has replaced it.
    vertex_attrib_ = persistence::index_pointer<ATTRIB_ZM_VERTEX_SNAP>(-1);
}

void ZM_UVertSnap::add_to_list(ENTITY_LIST& list) const {
    ZM_GNode::add_to_list(list);
    // Puts the attribute among the copied entities, where copy_from looks up its index.
    list.add(vertex_attrib_);
}

// A copy starts free: see the header.
void ZM_UVertSnap::copy_from(ENTITY_LIST& list, const ZM_GNode* from) {
    ZM_GNode::copy_from(list, from);
    const auto* source = static_cast<const ZM_UVertSnap*>(from);
    // Holds an index into the list, not an address, until fix_from_array runs.
    vertex_attrib_ = zm_graph_index_of(list, source->vertex_attrib_);
    // The assignment releases nothing, as the uses stay with the source. When the source is this
    // very node the domain is kept, or the record of its uses would be lost.
    if (from != this) {
        domain_ = ZM_Domain();
    }
}

void ZM_UVertSnap::fix_from_array(int count, ENTITY** array) {
    ZM_GNode::fix_from_array(count, array);
    vertex_attrib_ = static_cast<ATTRIB_ZM_VERTEX_SNAP*>(
        entity_from_index(array, count, pointer_as_index(vertex_attrib_),
                          ATTRIB_ZM_VERTEX_SNAP_LEVEL, ATTRIB_ZM_VERTEX_SNAP_TYPE));
}
