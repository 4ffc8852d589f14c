#pragma once
// ATTRIB_ZM_AGGR_STITCH: the per-body aggregate of the stitching stage, on
// its empty base ATTRIB_ZM_AGGR_STITCH_BASE. It keeps the stitch
// tolerances, the stitch analysis results, the options handed to the stitch
// driver and the driver's results.
//
// The stitch engine drives it through its analyse, calculate, fix and
// repair phases and attaches the stitch edge attributes through it; until
// that engine is built the phases and the entity-attribute operations keep
// the aggregate base's behaviour (nothing done, nothing attached).

#include "heal/veviruza/attrib/at_aggr.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"

extern int ATTRIB_ZM_AGGR_STITCH_BASE_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_STITCH_BASE_LEVEL = 4;

class ATTRIB_ZM_AGGR_STITCH_BASE : public ATTRIB_ZM_AGGR {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_STITCH_BASE)
  public:
    explicit ATTRIB_ZM_AGGR_STITCH_BASE(BODY* owner = nullptr);
};

int is_ATTRIB_ZM_AGGR_STITCH_BASE(const ENTITY* e);

extern int ATTRIB_ZM_AGGR_STITCH_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_STITCH_LEVEL = 5;

class ATTRIB_ZM_AGGR_STITCH : public ATTRIB_ZM_AGGR_STITCH_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_STITCH)
  public:
    // The tolerances and the stitching switch start from the stitch
    // options' defaults.
    explicit ATTRIB_ZM_AGGR_STITCH(BODY* owner = nullptr);

    int do_stitch() const { return do_stitch_; }
    void set_do_stitch(int value);
    double min_tol() const { return min_tol_; }
    void set_min_tol(double value);
    double max_tol() const { return max_tol_; }
    void set_max_tol(double value);
    int stitch_performed() const { return stitch_performed_; }

    ntq_anal_stitch_results get_anal_stitch_results() const { return anal_results_; }
    ntq_stitch_results get_stitch_results() const { return stitch_results_; }
    ntq_stitch_results results() const { return stitch_results_; }
    ntq_stitch_options get_stitch_options() const { return options_; }
    // Backs the aggregate up and hands out its own options to change.
    ntq_stitch_options* set_stitch_options();
    int saved_flag() const { return saved_flag_; }

    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    int do_stitch_;
    double min_tol_;
    double max_tol_;
    int stitch_performed_ = 0;
    ntq_anal_stitch_results anal_results_;
    ntq_stitch_results stitch_results_;
    ntq_stitch_options options_;
    int unstitched_ = 0;
    int saved_flag_ = 0;
};

int is_ATTRIB_ZM_AGGR_STITCH(const ENTITY* e);
