#pragma once
// ATTRIB_ZM_AGGR_GEOMBUILD_BASE: the aggregate base that creates, lists,
// finds and removes the per-entity geometry-building attributes of its
// body. The geometry-building, analytic and wrap-up aggregates derive from
// it and inherit its factory. It holds no pointers to the entity
// attributes: it finds them on the entities each time.

#include "heal/veviruza/attrib/at_aggr.hpp"

extern int ATTRIB_ZM_AGGR_GEOMBUILD_BASE_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_GEOMBUILD_BASE_LEVEL = 4;

class ATTRIB_ZM_AGGR_GEOMBUILD_BASE : public ATTRIB_ZM_AGGR {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_GEOMBUILD_BASE)
  public:
    explicit ATTRIB_ZM_AGGR_GEOMBUILD_BASE(BODY* owner = nullptr);

    // The entity's geometry-building attribute of any class when it has
    // one; otherwise a new one of the class for the entity's kind, or null
    // for a kind without one (a body, a wire, a point).
    ATTRIB_ZM_ENT* attach_attrib(ENTITY* entity) override;
    // Faces, edges, coedges and vertices of the body that carry a
    // geometry-building attribute, in that order.
    void entity_list(ENTITY_LIST& list) const override;
    // The entity's geometry-building attribute of any class, or null.
    ATTRIB_ZM_ENT* get_attrib(ENTITY* entity) const override;
    void detach_attrib(ENTITY* entity) override;
    // Detaches the attributes of every listed entity; loops, shells, lumps
    // and geometry entities are not listed.
    void cleanup() override;
    // Drops the attributes that were never used and are not bad.
    virtual void detach_redundant_attribs();
    virtual void init();
    // Attaches an attribute to every face, edge, coedge and vertex of the
    // body, in that order; existing ones are kept.
    void attach_all_entity_attribs();

    BODY* body() const;
};

int is_ATTRIB_ZM_AGGR_GEOMBUILD_BASE(const ENTITY* e);
