#pragma once
// ATTRIB_ZM_AGGR: the base of the per-body aggregates, one per body and
// healing stage, which drive their stage through its phases.

#include "heal/veviruza/attrib/at_zm.hpp"

class BODY;
class ATTRIB_ZM_ENT;

// The phase state of an aggregate; not saved, so a restored aggregate is new.
enum MODULE_HEAL_STATUS : int {
    MODULE_HEAL_NEW = 0,
    MODULE_HEAL_ANALYZE_RUNNING = 1,
    MODULE_HEAL_CALCULATE_RUNNING = 2,
    MODULE_HEAL_FIX_RUNNING = 3,
    MODULE_HEAL_PHASE_DONE = 4,
};

extern int ATTRIB_ZM_AGGR_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_LEVEL = 3;

class ATTRIB_ZM_AGGR : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR)
  public:
    explicit ATTRIB_ZM_AGGR(BODY* owner = nullptr);

    // Backs the attribute up, then stores the status.
    virtual void set_heal_status(MODULE_HEAL_STATUS status);
    virtual ATTRIB_ZM_ENT* attach_attrib(ENTITY* entity);
    virtual void entity_list(ENTITY_LIST& list) const;
    virtual ATTRIB_ZM_ENT* get_attrib(ENTITY* entity) const;
    virtual void detach_attrib(ENTITY* entity);
    virtual void cleanup();
    virtual void analyze();
    virtual void calculate();
    virtual void fix();

    MODULE_HEAL_STATUS module_state() const { return status_; }

    int is_deepcopyable() const override { return 0; }
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    MODULE_HEAL_STATUS status_ = MODULE_HEAL_NEW;
};

int is_ATTRIB_ZM_AGGR(const ENTITY* e);
