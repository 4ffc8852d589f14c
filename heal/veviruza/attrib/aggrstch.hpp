#pragma once
// ATTRIB_ZM_AGGR_STITCH: the per-body aggregate of the stitching stage, on
// its empty base ATTRIB_ZM_AGGR_STITCH_BASE. It keeps the stitch
// tolerances, the stitch analysis results, the options handed to the stitch
// driver and the driver's results.
//
// The stitch engine drives it through its phases: analyse measures the
// input, sets the tolerances and attaches stitch attributes to the free
// edges; calculate runs the stitch driver over one-lump bodies, which only
// records partners; fix merges the recorded pairs and repair cleans up.

#include "heal/veviruza/attrib/at_aggr.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"

class ATTRIB_ZM_ENT_STITCH_EDGE;
class EDGE;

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
    int unstitched() const { return unstitched_; }

    // The stitch attribute of an edge (an existing one is reused); null for
    // any other entity.
    ATTRIB_ZM_ENT* attach_attrib(ENTITY* entity) override;
    // The edges of the body that carry a stitch attribute.
    void entity_list(ENTITY_LIST& list) const override;
    ATTRIB_ZM_ENT* get_attrib(ENTITY* entity) const override;
    void detach_attrib(ENTITY* entity) override;
    void cleanup() override;
    // Measures the body: the tolerances and whether stitching is wanted
    // from the stitch analysis, the tangent tolerance from the body's
    // geometry-building aggregate; stitch attributes on the free edges.
    void analyze() override;
    // Runs the stitch driver over the body's lumps as one-lump bodies,
    // which records partners in the free edges' stitch attributes; the
    // lumps then go back into the body. A driver that leaves open chains
    // of free edges, or fails, sets the unstitched flag (nothing is merged
    // later).
    void calculate() override;
    // Merges every recorded pair into one shared edge, only when no open
    // chain of free edges is left (else the unstitched flag is set).
    void fix() override;
    // Cleans up after the merge: free triangles, tiny and degenerate free
    // edges, free sliver faces and faces of two matching free edges. Below
    // behaviour version 2180000 it repairs nothing.
    virtual void repair();
    // Merges the attribute's edge with its recorded partner (the partner is
    // cleared); 1 on success. An already shared edge loses its partner.
    int stitch_two_edges(ATTRIB_ZM_ENT_STITCH_EDGE* attrib);

    // Stitch attributes on every free edge of the body.
    void attach_attribs_to_edges();
    // Removes the attributes of edges that have a partner coedge now.
    void detach_redundant_attribs();
    // Empties the caches of every stitch attribute of the body.
    void reset_cache();
    // Records a and b as a pair when they match at tol.
    int pair(EDGE* a, EDGE* b, double tol);

    // The edges in open chains (invalid) and closed loops (valid) of free
    // edges, and their numbers.
    void invalid_unshared_edges(ENTITY_LIST& list) const;
    void valid_unshared_edges(ENTITY_LIST& list) const;
    int num_invalid_unshared_edges() const;
    int num_valid_unshared_edges() const;
    // 3 with invalid unshared edges, else 2 with valid ones, else 1.
    int type() const;
    int num_solid_lumps() const;
    int num_sheet_lumps() const;
    int num_free_faces() const;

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

ATTRIB_ZM_AGGR_STITCH* find_aggr_stitch(const BODY* body);
