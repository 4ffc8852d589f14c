/*
 * Puts the healing aggregates on a body, strips healing attributes off again, and gives the
 * engines one way to reach geometry and sense. Attaching begins with a full detach, so a second
 * run does not stack its aggregates on those of the first. Detaching takes two passes: the
 * aggregates on the body with their own clean-up, then the healing attributes left on the body,
 * its topology and its geometry. Getters read the entity directly, while setters look for its
 * geometry-building attribute at each call and fall back to the kernel.
 */
#include "heal/veviruza/attrib/agbldutl.hpp"

#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/agbldutl";

// Unhooks and loses every attribute of the entity that passes the test,
// taking each one's successor first.
template <class Test>
void lose_attribs_where(ENTITY* entity, Test test) {
    ATTRIB* a = entity->attrib();
    while (a != nullptr) {
        ATTRIB* next = a->next();
        // The test may have side effects, as the aggregate clean-up in zm_detach_healing_attribs
        // does. It runs while the attribute is still hooked, but after the successor was taken, so
        // it must leave that successor alive.
        if (test(a)) {
            a->unhook();
            a->lose();
        }
        a = next;
    }
}

bool is_healing_aggregate(const ATTRIB* a) {
    // identity() at a class's level gives that class's type for derived classes too, so the test
    // accepts every kind of healing aggregate, not one exact class.
    return a->identity(ATTRIB_ZM_AGGR_LEVEL) == ATTRIB_ZM_AGGR_TYPE;
}

bool is_healing_attrib(const ATTRIB* a) {
    return a->identity(ATTRIB_ZM_LEVEL) == ATTRIB_ZM_TYPE;
}

// The body, its topology below it and the geometry that topology carries.
// The component may attach healing attributes to any of them.
void collect_marked_entities(BODY* body, ENTITY_LIST& list) {
    list.add(body);
    for (int type :
         {LUMP_TYPE, SHELL_TYPE, FACE_TYPE, LOOP_TYPE, COEDGE_TYPE, EDGE_TYPE, VERTEX_TYPE}) {
        get_entities_of_type(type, body, list);
    }
    // The count is fixed before geometry is appended to the same list, so the loop visits topology
    // only. With 20 entities collected it looks at 0 to 19, and geometry added from index 20 on is
    // not examined.
    const int topology_count = list.count();
    for (int i = 0; i < topology_count; ++i) {
        ENTITY* e = list[i];
        // Stays null for the body, lumps, shells and loops, which have no branch below, and for
        // entities that have no geometry yet.
        ENTITY* geometry = nullptr;
        if (is_entity_type(e, 1, FACE_TYPE)) {
            geometry = static_cast<FACE*>(e)->geometry();
        } else if (is_entity_type(e, 1, EDGE_TYPE)) {
            geometry = static_cast<EDGE*>(e)->geometry();
        } else if (is_entity_type(e, 1, COEDGE_TYPE)) {
            geometry = static_cast<COEDGE*>(e)->geometry();
        } else if (is_entity_type(e, 1, VERTEX_TYPE)) {
            geometry = static_cast<VERTEX*>(e)->geometry();
        }
        if (geometry != nullptr) {
            list.add(geometry);
        }
    }
}

template <class Attrib>
Attrib* find_leaf(const ENTITY* entity, int type) {
    // `type` must be the type number of `Attrib` itself, because the cast trusts the match. A null
    // entity gives null before any search.
    return entity == nullptr ? nullptr : static_cast<Attrib*>(find_leaf_attrib(entity, type));
}
}  // namespace

// -------- marking --------

// Allocation failure raises the unrecoverable error, which the enclosing
// frame rolls back with the rest of the marking: a body never keeps one
// aggregate without the other.
int zm_attach_healing_attribs(BODY* body) {
    if (body == nullptr) {
        return 0;
    }
    // Both aggregates are built fresh below, so what an earlier run left has to go first,
    // including the attributes on the body's entities.
    zm_detach_healing_attribs(body);
    new (source_file, __LINE__) ATTRIB_ZM_AGGR_STITCH(body);
    new (source_file, __LINE__) ATTRIB_ZM_AGGR_GEOMBUILD(body);
    return 1;
}

int zm_detach_healing_attribs(BODY* body) {
    if (body == nullptr) {
        return 1;
    }
    // Aggregates go first, so their clean-up runs while the attributes on the entities are still
    // there. If the second pass came first, the clean-up would find them already lost.
    lose_attribs_where(body, [](ATTRIB* a) {
        if (!is_healing_aggregate(a)) {
            return false;
        }
        // Must run before true is returned, because the caller then unhooks and loses the
        // aggregate.
        static_cast<ATTRIB_ZM_AGGR*>(a)->cleanup();
        return true;
    });
    // Collected only after the clean-up, so the list reflects the body as the aggregates left it.
    ENTITY_LIST entities;
    collect_marked_entities(body, entities);
    for (int i = 0; i < entities.count(); ++i) {
        lose_attribs_where(entities[i], is_healing_attrib);
    }
    return 1;
}

// -------- finders --------

ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* find_coedge_geombuild_attrib(const COEDGE* coedge) {
    return find_leaf<ATTRIB_ZM_ENT_GEOMBUILD_COEDGE>(coedge, ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_TYPE);
}

ATTRIB_ZM_ENT_GEOMBUILD_EDGE* find_edge_geombuild_attrib(const EDGE* edge) {
    return find_leaf<ATTRIB_ZM_ENT_GEOMBUILD_EDGE>(edge, ATTRIB_ZM_ENT_GEOMBUILD_EDGE_TYPE);
}

ATTRIB_ZM_ENT_GEOMBUILD_FACE* find_face_geombuild_attrib(const FACE* face) {
    return find_leaf<ATTRIB_ZM_ENT_GEOMBUILD_FACE>(face, ATTRIB_ZM_ENT_GEOMBUILD_FACE_TYPE);
}

ATTRIB_ZM_ENT_GEOMBUILD_VERTEX* find_vertex_geombuild_attrib(const VERTEX* vertex) {
    return find_leaf<ATTRIB_ZM_ENT_GEOMBUILD_VERTEX>(vertex, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE);
}

ATTRIB_ZM_AGGR_GEOMBUILD* find_aggr_geombuild(const BODY* body) {
    return find_leaf<ATTRIB_ZM_AGGR_GEOMBUILD>(body, ATTRIB_ZM_AGGR_GEOMBUILD_TYPE);
}

ATTRIB_ZM_ENT_GEOMBUILD_BASE* zm_find_entity_geombuild_attrib(const ENTITY* entity) {
    if (entity == nullptr) {
        return nullptr;
    }
    // The type path ends at the geometry-building base class, with -1 in place of a leaf type, so
    // the attribute of a face, edge, coedge or vertex matches alike.
    return static_cast<ATTRIB_ZM_ENT_GEOMBUILD_BASE*>(find_attrib(
        entity, ATTRIB_ZM_TYPE, ATTRIB_ZM_ENT_TYPE, ATTRIB_ZM_ENT_GEOMBUILD_BASE_TYPE, -1));
}

ATTRIB_ZM_ENT* zm_get_geombuild_attrib(ENTITY* entity) {
    // Goes through the aggregate on the entity's body, whereas zm_find_entity_geombuild_attrib
    // searches the entity alone and needs no aggregate.
    auto* aggregate = static_cast<ATTRIB_ZM_AGGR_GEOMBUILD*>(
        zm_find_body_aggr_attrib(entity, ATTRIB_ZM_AGGR_GEOMBUILD_TYPE));
    return aggregate == nullptr ? nullptr : aggregate->get_attrib(entity);
}

// -------- getters: the current geometry, with or without attribute --------

APOINT* zm_get_vertex_geometry(VERTEX* vertex) {
    // Like the other plain getters, this needs an entity; only zm_get_vertex_position accepts
    // null.
    return vertex->geometry();
}

QOR::position zm_get_vertex_position(VERTEX* vertex) {
    APOINT* p = vertex == nullptr ? nullptr : zm_get_vertex_geometry(vertex);
    // A vertex that really lies at the origin gives the same answer as one without a point, so a
    // caller that must tell them apart has to test the point itself.
    return p == nullptr ? QOR::position() : p->coords();
}

CURVE* zm_get_edge_geometry(EDGE* edge) {
    return edge->geometry();
}

PCURVE* zm_get_coedge_geometry(COEDGE* coedge) {
    return coedge->geometry();
}

SURFACE* zm_get_face_geometry(FACE* face) {
    return face->geometry();
}

int zm_get_coedge_sense(COEDGE* coedge) {
    return coedge->sense();
}

int zm_get_edge_sense(EDGE* edge) {
    return edge->sense();
}

int zm_get_face_sense(FACE* face) {
    return face->sense();
}

// -------- setters: through the attribute when there is one --------

void zm_set_coedge_geometry(COEDGE* coedge, PCURVE* pcurve) {
    // The finder accepts null but the kernel branch does not, so all the setters here need an
    // entity.
    if (auto* a = find_coedge_geombuild_attrib(coedge)) {
        a->set_geometry(pcurve);
    } else {
        coedge->set_geometry(pcurve, 1);
    }
}

void zm_set_edge_geometry(EDGE* edge, CURVE* curve) {
    // On a marked edge, calling the kernel's setter directly would leave cached data that still
    // describes the old curve.
    if (auto* a = find_edge_geombuild_attrib(edge)) {
        a->set_geometry(curve);
    } else {
        edge->set_geometry(curve, 1, 1);
    }
}

void zm_set_face_geometry(FACE* face, SURFACE* surface) {
    if (auto* a = find_face_geombuild_attrib(face)) {
        a->set_geometry(surface);
    } else {
        face->set_geometry(surface, 1);
    }
}

void zm_set_vertex_geometry(VERTEX* vertex, APOINT* point) {
    // Only the exact vertex attribute class counts here; with any other healing attribute on the
    // vertex, the kernel's setter is used.
    if (auto* a = find_vertex_geombuild_attrib(vertex)) {
        a->set_geometry(point);
    } else {
        vertex->set_geometry(point, 1);
    }
}

void zm_set_coedge_sense(COEDGE* coedge, int sense) {
    if (auto* a = find_coedge_geombuild_attrib(coedge)) {
        a->set_sense(sense);
    } else {
        // Senses travel as int through these accessors. Nothing checks the range, so the value
        // must be one that sense_type defines.
        coedge->set_sense(static_cast<sense_type>(sense), 1);
    }
}

void zm_set_edge_sense(EDGE* edge, int sense) {
    if (auto* a = find_edge_geombuild_attrib(edge)) {
        a->set_sense(sense);
    } else {
        edge->set_sense(static_cast<sense_type>(sense), 1);
    }
}

void zm_set_face_sense(FACE* face, int sense) {
    if (auto* a = find_face_geombuild_attrib(face)) {
        a->set_sense(sense);
    } else {
        face->set_sense(static_cast<sense_type>(sense), 1);
    }
}
