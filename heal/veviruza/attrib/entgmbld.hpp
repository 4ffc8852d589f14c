#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_BASE: the base of every per-entity
// geometry-building attribute, with the small state machine that geometry
// building and the analytic solver drive.
//
// It says whether the attribute has been used since it was attached, whether
// the entity's geometry is bad (needs healing), whether it has been rebuilt
// in this run, and how the entity was when first examined. Edges, coedges,
// faces and vertices answer the badness questions with their own tests; the
// other entity kinds keep the answers given here.

#include "heal/veviruza/attrib/at_ent.hpp"

extern int ATTRIB_ZM_ENT_GEOMBUILD_BASE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_BASE_LEVEL = 4;

class ATTRIB_ZM_ENT_GEOMBUILD_BASE : public ATTRIB_ZM_ENT {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_GEOMBUILD_BASE)
  public:
    explicit ATTRIB_ZM_ENT_GEOMBUILD_BASE(ENTITY* owner = nullptr);

    // 1 until the attribute is first used, then 0 for good.
    virtual int unused() const { return unused_; }
    // Marks the attribute used; backs up only when that changes the flag.
    virtual void got_used();
    // The stored badness: -1 (not known) and 1 both count as bad.
    virtual int is_bad() { return bad_; }
    virtual int is_computed() { return computed_ == 1 ? 1 : 0; }
    // Marks the attribute used, then stores the flag; only 1 counts as
    // computed, any other value clears it.
    virtual void set_computed(int flag);
    // The entity's state when first examined: -1 not known, 1 good, 0 bad.
    virtual int is_good_incoming() { return good_incoming_; }
    virtual int does_not_deviate() { return 1; }
    // A rebuilt entity never needs healing; otherwise a bad one does. The
    // badness is not asked for a rebuilt entity, as asking may compute.
    virtual int is_healing_required();
    // Forgets the cached badness only; used and computed marks stay.
    virtual void reset();

    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  protected:
    void set_bad(int bad);
    void set_good_incoming(int good);

  private:
    int unused_ = 1;
    int bad_ = 1;
    int good_incoming_ = -1;
    int computed_ = 0;
};

int is_ATTRIB_ZM_ENT_GEOMBUILD_BASE(const ENTITY* e);

// The entity protocol of an attribute that remembers geometry with a use of
// it: losing gives the use up, copies carry the geometry along.
#define ZM_HELD_GEOMETRY_FUNCTIONS                                                      \
    void lose() override;                                                               \
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;     \
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr, \
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;             \
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;
