/*
 * Hangs healing attributes on the topology and geometry of a body, and later finds, filters and
 * strips them. Nothing is remembered between calls: attaching and detaching both start with
 * get_attrib on the entity itself, and the bulk operations query the body afresh.
 * attach_all_entity_attribs and entity_list walk the same table of kinds, so what is attached in
 * bulk is also what cleanup and detach_redundant_attribs can reach.
 */
#include "heal/veviruza/attrib/aggrgbld.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/simple_gmbld.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ATTRIB_ZM_AGGR_GEOMBUILD_BASE_TYPE = 0;
restore_subclasses ATTRIB_ZM_AGGR_GEOMBUILD_BASE_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/attrib/aggrgbld";
constexpr const char* save_name = "aggregate_geombuild_base_attribute";

// The kinds that carry an attribute while a body is healed, in the order
// they are attached and listed.
constexpr int listed_kinds[] = {FACE_TYPE, EDGE_TYPE, COEDGE_TYPE, VERTEX_TYPE};

// A new attribute of the class for the entity's kind, or null. The leaf
// type decides for topology (tolerant classes have their own), the level-1
// type for geometry (any curve, pcurve or surface class).
ATTRIB_ZM_ENT* make_attrib_for_kind(ENTITY* e) {
    // The tests rely on identity(0) being the most derived class: a tolerant edge answers
    // TEDGE_TYPE, not EDGE_TYPE, so both are named. A concrete surface class has a leaf type of
    // its own, matches none of the topology tests and is caught by SURFACE_TYPE at level 1.
    const int leaf = e->identity(0);
    const int kind = e->identity(1);
    if (leaf == EDGE_TYPE || leaf == TEDGE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_EDGE(static_cast<EDGE*>(e));
    }
    if (leaf == FACE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_FACE(static_cast<FACE*>(e));
    }
    if (leaf == LOOP_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_LOOP(e);
    }
    if (leaf == SHELL_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_SHELL(e);
    }
    if (leaf == LUMP_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_LUMP(e);
    }
    if (leaf == COEDGE_TYPE || leaf == TCOEDGE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(static_cast<COEDGE*>(e));
    }
    if (leaf == VERTEX_TYPE || leaf == TVERTEX_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_VERTEX(static_cast<VERTEX*>(e));
    }
    if (kind == CURVE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_CURVE(e);
    }
    if (kind == PCURVE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_PCURVE(e);
    }
    if (kind == SURFACE_TYPE) {
        return new (source_file, __LINE__) ATTRIB_ZM_ENT_GEOMBUILD_SURFACE(e);
    }
    return nullptr;
}
}  // namespace

ATTRIB_ZM_DEFINE(ATTRIB_ZM_AGGR_GEOMBUILD_BASE, ATTRIB_ZM_AGGR, ATTRIB_ZM_AGGR_GEOMBUILD_BASE_LEVEL,
                 save_name, source_file, ATTRIB_ZM_AGGR_subclasses)

ATTRIB_ZM_AGGR_GEOMBUILD_BASE::ATTRIB_ZM_AGGR_GEOMBUILD_BASE(BODY* owner) : ATTRIB_ZM_AGGR(owner) {}

// The cast is unchecked because the constructor takes only a BODY. Without an owner the result is
// null, which both walks over the body test before they query it.
BODY* ATTRIB_ZM_AGGR_GEOMBUILD_BASE::body() const {
    return static_cast<BODY*>(owner());
}

ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR_GEOMBUILD_BASE::attach_attrib(ENTITY* entity) {
    if (entity == nullptr) {
        return nullptr;
    }
    // Looking first keeps one attribute per entity: a second call for the same edge returns the
    // first call's attribute, with whatever it has recorded since.
    if (ATTRIB_ZM_ENT* existing = get_attrib(entity)) {
        return existing;
    }
    return make_attrib_for_kind(entity);
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::entity_list(ENTITY_LIST& list) const {
    if (body() == nullptr) {
        return;
    }
    for (int kind : listed_kinds) {
        ENTITY_LIST entities;
        get_entities_of_type(kind, body(), entities);
        for (int i = 0; i < entities.count(); ++i) {
            if (get_attrib(entities[i]) != nullptr) {
                list.add(entities[i]);
            }
        }
    }
}

ATTRIB_ZM_ENT* ATTRIB_ZM_AGGR_GEOMBUILD_BASE::get_attrib(ENTITY* entity) const {
    return zm_find_entity_geombuild_attrib(entity);
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::detach_attrib(ENTITY* entity) {
    if (ATTRIB_ZM_ENT* a = get_attrib(entity)) {
        // unhook takes the attribute off its entity, so a later search no longer finds it; lose
        // then ends it, and the pointer must not be used afterwards.
        a->unhook();
        a->lose();
    }
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::cleanup() {
    // The entities are gathered before the first detach, so removing attributes cannot disturb the
    // walk over the body.
    ENTITY_LIST list;
    entity_list(list);
    for (int i = 0; i < list.count(); ++i) {
        detach_attrib(list[i]);
    }
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::detach_redundant_attribs() {
    ENTITY_LIST list;
    entity_list(list);
    for (int i = 0; i < list.count(); ++i) {
        ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = zm_find_entity_geombuild_attrib(list[i]);
        // Both conditions are needed: an attribute marked bad stays even when unused, so that the
        // mark is not lost with it.
        if (a != nullptr && a->unused() != 0 && a->is_bad() == 0) {
            detach_attrib(list[i]);
        }
    }
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::init() {}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::attach_all_entity_attribs() {
    if (body() == nullptr) {
        return;
    }
    for (int kind : listed_kinds) {
        ENTITY_LIST entities;
        get_entities_of_type(kind, body(), entities);
        for (int i = 0; i < entities.count(); ++i) {
            attach_attrib(entities[i]);
        }
    }
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::save_common(entity_writer& out) const {
    // This level's record goes out before the base's; restore_common has to read the two in the
    // same order.
    out.write_id_level(save_name, ATTRIB_ZM_AGGR_GEOMBUILD_BASE_LEVEL);
    ATTRIB_ZM_AGGR::save_common(out);
}

void ATTRIB_ZM_AGGR_GEOMBUILD_BASE::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ATTRIB_ZM_AGGR_GEOMBUILD_BASE_LEVEL);
    ATTRIB_ZM_AGGR::restore_common(in);
}
