#pragma once
// ATTRIB_ZM_AGGR_WRAPUP: the aggregate of the wrap-up stage, which follows
// the solvers. Its phases give every face, edge, coedge and vertex of the
// body its geometry-building attribute, so that the state of the healed
// geometry can be read; it also counts the bad coedges and keeps a switch, a
// small results record and an enumeration flag for its caller. Only callers
// create it (and restore and copies); nothing in the component runs it.

#include "heal/veviruza/attrib/aggrgbld.hpp"

// The wrap-up switch and a remembered value of it.
struct zm_secondary_solver_options {
    int current = 1;
    int remembered = 1;

    // Remembers the current value.
    void set() { remembered = current; }
    // Goes back to the remembered value.
    void reset() { current = remembered; }
};

// Filled and read by the caller; the component writes neither field.
struct ntq_wrapup_results {
    int first = 0;
    int second = 0;
};

extern int ATTRIB_ZM_AGGR_WRAPUP_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_WRAPUP_LEVEL = 5;

class ATTRIB_ZM_AGGR_WRAPUP : public ATTRIB_ZM_AGGR_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_WRAPUP)
  public:
    explicit ATTRIB_ZM_AGGR_WRAPUP(BODY* owner = nullptr);

    int do_wrapup() const { return options_.current; }
    // Sets both the switch and its remembered value.
    void set_do_wrapup(int value);
    int do_enum() const { return enum_flag_; }
    void set_enum(int value);
    zm_secondary_solver_options options() const { return options_; }
    ntq_wrapup_results calculation_results() const { return results_; }
    ntq_wrapup_results& results_for_change() { return results_; }

    // Coedges of the body whose geometry-building attribute answers bad.
    int num_bad_coedges() const;

    // Attaches the entity attributes whatever the switch.
    void analyze() override;
    // Remembers the switch; when it is on, attaches the entity attributes.
    void calculate() override;

    // The status, the switch, the results and the saved flag; a copy's
    // enumeration flag is 0.
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    zm_secondary_solver_options options_;
    ntq_wrapup_results results_;
    int saved_flag_ = 0;  // only copied, saved and restored
    int enum_flag_ = 0;
};

int is_ATTRIB_ZM_AGGR_WRAPUP(const ENTITY* e);

// The body's wrap-up aggregate, or null.
ATTRIB_ZM_AGGR_WRAPUP* find_aggr_wrapup(const BODY* body);
