#pragma once
// ATTRIB_ZM_AGGR_GEOMBUILD: the master geometry-building aggregate of a body
// being healed, with the options that set the edge rebuild tolerance range
// and the tangency tolerances, the geometry result records, the pre- and
// postprocess states and the geometry check. Its own phases do nothing: the
// geometry-building work is driven from elsewhere.

#include "heal/veviruza/attrib/aggrgbld.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"

struct zm_geombuild_options {
    double min_tol = 0.01;  // the edge rebuild tolerance range
    double tol = 100.0;
    int do_geombuild = 1;
    double tang_tol = 0.1;  // the edge tangency test
    double min_spline_tang_tol = 0.1;
    double max_spline_tang_tol = 0.1;

    void reset() { *this = zm_geombuild_options{}; }
    // Called after a field changes; nothing depends on it yet.
    void set() {}
};

extern int ATTRIB_ZM_AGGR_GEOMBUILD_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_GEOMBUILD_LEVEL = 5;

class ATTRIB_ZM_AGGR_GEOMBUILD : public ATTRIB_ZM_AGGR_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_GEOMBUILD)
  public:
    explicit ATTRIB_ZM_AGGR_GEOMBUILD(BODY* owner = nullptr);

    double min_tol() const { return options_.min_tol; }
    double tol() const { return options_.tol; }
    double tang_tol() const { return options_.tang_tol; }
    double min_spline_tang_tol() const { return options_.min_spline_tang_tol; }
    double max_spline_tang_tol() const { return options_.max_spline_tang_tol; }
    int do_geombuild() const { return options_.do_geombuild; }
    // Each keeps the range ordered: a new lower end above the upper end
    // raises the upper end with it, and the other way round.
    void set_min_tol(double value);
    void set_tol(double value);
    void set_do_geombuild(int value);

    ntq_geometry_results geom_results() const { return geom_results_; }
    ntq_anal_geometry_results analysis_results() const { return analysis_results_; }
    ntq_anal_geometry_results output_analysis_results() const { return output_analysis_; }

    MODULE_HEAL_STATUS preprocess_heal_state() const { return preprocess_state_; }
    MODULE_HEAL_STATUS postprocess_heal_state() const { return postprocess_state_; }
    void set_preprocess_heal_status(MODULE_HEAL_STATUS state);
    void set_postprocess_heal_status(MODULE_HEAL_STATUS state);
    int do_geombuild_log() const { return do_geombuild_log_; }
    void set_do_geombuild_log(int value);

    // The analysis record being filled for this body, null outside an
    // analysis; not saved, not copied.
    ntq_anal_geometry_results* current_analysis() const { return current_analysis_; }
    void set_current_analysis(ntq_anal_geometry_results* analysis) { current_analysis_ = analysis; }

    // Attaches the entity attributes and analyses the body's geometry into
    // `results` when given, else into the output analysis results; the
    // output analysis results hold the analysis either way.
    void check(ntq_anal_geometry_results* results = nullptr);

    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;

  private:
    zm_geombuild_options options_;
    ntq_geometry_results geom_results_;
    ntq_anal_geometry_results analysis_results_;
    ntq_anal_geometry_results output_analysis_;
    int unused_int_ = 0;
    MODULE_HEAL_STATUS preprocess_state_ = MODULE_HEAL_NEW;
    MODULE_HEAL_STATUS postprocess_state_ = MODULE_HEAL_NEW;
    int do_geombuild_log_ = 0;
    ntq_anal_geometry_results* current_analysis_ = nullptr;
};

int is_ATTRIB_ZM_AGGR_GEOMBUILD(const ENTITY* e);
