#pragma once
// ATTRIB_ZM_AGGR_ANALYTIC: the per-body aggregate of the analytic solver.
// It keeps the solver's user settings, the working integers and tolerances
// that every solver context (ZM_Snap_Solver) copies in and writes back, the
// results of the last run and the counters of the geometry rebuild after a
// solve.
//
// No operation of the component creates it: a caller constructs it on a
// body (or a model is restored or copied with it) and drives the solver
// through analyze and then calculate; the geometry-building driver runs the
// two phases when it finds one on its body.
//
// analyze: coincident faces share one surface, the tangency graph is built
// and the radii, angles and axes are evened out; calculate: the tangent
// snap (stage 1), the unstable-vertex solve and re-snap (21, 22), the check
// of every arc (23) and the rebuild of edges and vertices (3). Each stage
// runs only when its flag asks for it; what ran is reported as bits of
// zm_analytic_stage. A stage that was asked for but cannot run in this
// build is reported as not performed, never as done. A calculate whose
// stages and rebuild leave more edges between analytic faces bad than they
// mend (judged against what analyze found) is undone together with what
// analyze changed, so that the body is again as analyze found it; the
// passes and stages undone are reported as not performed, and the rebuild
// runs alone. (A body on which analyze lost an entity it had not made keeps
// what analyze did; it is then reported as performed.) The phases raise
// nothing of their own and trap nothing: an error of a stage passes to the
// caller, whose frame rolls the body back.

#include <memory>

#include "heal/veviruza/attrib/aggrgbld.hpp"
#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/unstvert.hpp"

class bb_change_record;

// The user settings of the solver.
struct zm_anal_solv_options {
    int do_analytic = 1;      // 0: calculate does nothing
    double tol = 0.01;        // largest translation of a surface
    double rot_tol = 0.001;   // largest rotation, radians
    double scale_tol = 0.01;  // largest change of a radius
};

// Counters of the rebuild after a solve.
struct ntq_geombld_options {
    int unused = 0;
    int vertices_projected = 0;
    int vertices_intersected = 0;
    int edges_reintersected = 0;
    int edges_failed = 0;
};

// The results handed to callers, filled from the solver integers and the
// rebuild counters (fill_results).
struct ntq_analytic_solver_results {
    int fields[15] = {};
};

// Exported beside the others; nothing in the component fills it.
struct ntq_advanced_spline_solver_results {
    int fields[5] = {};
};

// The solver integers and working tolerances, in the order the solver
// context copies them.
struct zm_analytic_solver_globals {
    int do_check_snapping = 1;    // 1: the check stage runs
    int do_tangent_snapping = 1;  // 1: the tangent stage (and the analyse passes) run
    int vertex_count = 0;         // vertices handled by the unstable-vertex stages
    int spare_count = 0;          // zeroed with the counters, otherwise untouched
    int check_flag_count = 0;     // set by the check stage
    int coincident_count = 0;     // faces given the surface of a coincident neighbour
    int check_count = 0;          // set by the check stage
    int stage = 0;                // 0, 1 tangent, 21 and 22 unstable vertices, 23 check, 3 rebuild
    int degree = 0;               // of the tangency graph after the tangent stage
    int spare_flag = 0;           // zeroed with the counters, otherwise untouched
    int uv_surface_moved = 0;     // a surface-group node moved its surfaces
    double same_scale_tol;        // two radii closer than this are equal
    double same_angle_tol;        // two directions closer than this are equal
    double same_point_tol;        // two points or distances closer than this are equal
    double max_scale = 0.01;      // working limit of a radius change
    double max_move = 0.01;       // working limit of a translation

    // The equality thresholds at a tenth of the kernel's resolutions.
    zm_analytic_solver_globals();
};

// The kind tag of a surface snap node: it has no value of its own, a kind is
// a reference to one of the aggregate's tags and kinds compare by address.
struct ZM_SurfSnap_Node_Type {
    unsigned char unused = 0;
};

// The stages of a run, as bits of the aggregate's report.
enum zm_analytic_stage : unsigned {
    ZM_ANALYTIC_COINCIDENT = 1u << 0,     // coincident faces given one surface
    ZM_ANALYTIC_TANGENT_GRAPH = 1u << 1,  // the tangency graph, its clusters and orders
    ZM_ANALYTIC_REGULARISE = 1u << 2,     // radii, angles and axes evened out
    ZM_ANALYTIC_TANGENT_SNAP = 1u << 3,   // stage 1
    ZM_ANALYTIC_UNSTABLE = 1u << 4,       // stage 21
    ZM_ANALYTIC_RESNAP = 1u << 5,         // stage 22
    ZM_ANALYTIC_CHECK = 1u << 6,          // stage 23
    ZM_ANALYTIC_REBUILD = 1u << 7,        // stage 3
};
inline constexpr unsigned zm_analytic_analyze_stages =
    ZM_ANALYTIC_COINCIDENT | ZM_ANALYTIC_TANGENT_GRAPH | ZM_ANALYTIC_REGULARISE;
// The stages of calculate that move surfaces; a run that worsens the body
// undoes them and reports them as not performed.
inline constexpr unsigned zm_analytic_moving_stages =
    ZM_ANALYTIC_TANGENT_SNAP | ZM_ANALYTIC_UNSTABLE | ZM_ANALYTIC_RESNAP | ZM_ANALYTIC_CHECK;

extern int ATTRIB_ZM_AGGR_ANALYTIC_TYPE;
inline constexpr int ATTRIB_ZM_AGGR_ANALYTIC_LEVEL = 5;

class ATTRIB_ZM_AGGR_ANALYTIC : public ATTRIB_ZM_AGGR_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_AGGR_ANALYTIC)
  public:
    explicit ATTRIB_ZM_AGGR_ANALYTIC(BODY* owner = nullptr);

    // -------- settings (plain, no backup) --------
    int do_analytic() const { return options_.do_analytic; }
    void set_do_analytic(int v) { options_.do_analytic = v; }
    double tol() const { return options_.tol; }
    void set_tol(double v) { options_.tol = v; }
    double get_rot_tol() const { return options_.rot_tol; }
    void set_rot_tol(double v) { options_.rot_tol = v; }
    double get_scale_tol() const { return options_.scale_tol; }
    void set_scale_tol(double v) { options_.scale_tol = v; }

    // -------- the solver's working state --------
    const zm_analytic_solver_globals& solver_globals() const { return globals_; }
    // Backs the aggregate up first.
    zm_analytic_solver_globals& solver_globals_for_change();
    int do_unstable() const { return do_unstable_; }
    // Backs the aggregate up first.
    void set_do_unstable(int v);
    int stage() const { return globals_.stage; }
    const ZM_SurfSnap_Node_Type* unstable_node_tag() const { return &unstable_tag_; }
    const ZM_SurfSnap_Node_Type* plain_node_tag() const { return &plain_tag_; }

    // -------- results --------
    ntq_analytic_solver_results& calculation_results() { return results_; }
    ntq_analytic_solver_results* calculation_results_for_change();
    ntq_geombld_options* geombld_results_for_change();
    int saved_flag() const { return saved_flag_; }
    // -1 while not computed, else the last answer of the worsening check.
    int geometry_worsened_cache() const { return worsened_cache_; }

    // max_scale from scale_tol, max_move from tol, the equality thresholds
    // from the kernel's resolutions.
    void set_tolerances();
    // Zeroes the counters, the degree, the spare flag and result 15.
    void set_globals();
    // The results record from the solver integers and the given counters.
    void fill_results(const ntq_geombld_options& counters);

    // 1 when every tangential edge between analytic faces is healed, its
    // faces already tangent for the solver and G1 by measure.
    int is_analytic_tangency_good();
    // 1 when no vertex where more than three analytic faces meet still
    // needs healing, nor a tangential analytic edge at one.
    int is_unstable_vertex_good();
    // Whether more edges between analytic faces went from good to bad than
    // from not good to good since analyse first judged them; answered once
    // and kept (-1 cache: not yet).
    int is_analytic_geom_worsened();

    // The coincident-face pass on the owner; 1 (it always runs).
    int coincident_solver();
    // The evening-out of radii, angles and axes across the owner, in a
    // solver context of its own; 1 (it always runs).
    int normal_and_scale_solver();

    // The phases (see the header comment); calculate ends with cleanup.
    void analyze() override;
    void calculate() override;
    // Frees the solver's graph and the snap and group attributes the run
    // left on the body's vertices and surfaces.
    void cleanup() override;
    // The solvers' graphs and groups go with the aggregate, also when it is
    // lost without a cleanup (its body deleted, a run abandoned).
    void lose() override;

    // The stages that ran in the last analyze and calculate (bits of
    // zm_analytic_stage), and those that were asked for but cannot run in
    // this build. analyze clears both; calculate clears its own stages.
    unsigned stages_performed() const { return stages_performed_; }
    unsigned stages_not_performed() const { return stages_not_performed_; }

    const ZM_Tangent_Analytic_Snapper& tangent_snapper() const { return tangent_snapper_; }

    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;
    int pattern_compatible() const override { return 1; }

  private:
    BODY* owner_body() const;
    // analyze's steps, which analyze records.
    void analyze_body();
    // Judges every edge between analytic faces not judged yet, so that
    // what it was when it came in is known before any stage moves it.
    void record_incoming_edges();
    // The edges between analytic faces that went from good to bad less
    // those that went from not good to good, counted afresh.
    int count_worsened_edges();
    // The stages that move surfaces (1, 21, 22, 23), each where its flag
    // asks for it, and the rebuild after them (3) with the results filled.
    void run_moving_stages(BODY* body);
    void rebuild_and_fill(BODY* body);
    // Records the stage as performed (1) or as not performed (0).
    void report_stage(zm_analytic_stage stage, int performed);
    // Sets the face's surface again where the stage moved it, so that the
    // face's geometry-building attribute and those of its edges, coedges
    // and vertices are reset and the rebuild recomputes them.
    void update_moved_surfaces();
    // The stages, each answering 1 when it ran, 0 when it cannot run here.
    int run_tangent_graph();
    int run_tangent_snap();
    // The solve's answer (non-zero: the faces' surfaces are to be updated),
    // or -1 when it cannot run here.
    int run_unstable_solve();
    int run_resnap();
    int run_check_snapping();
    // The tangent graph's clusters and their orders made again.
    void refresh_tangent_clusters();
    // The unstable-vertex solvers' groups and graph, and the tangent
    // graph, freed.
    void release_unstable_solvers();
    void release_tangent_graph();
    // A restored aggregate's solvers have no body, a copied one's no graph
    // lists: they are bound to the owner again before a run.
    void bind_solvers_to_owner();
    // The body and this aggregate put back as analyze found them, keeping
    // what analyze decided (the flags, the tolerances, the stages it
    // reported); answers the analyse stages taken back, 0 when analyze
    // cannot be taken back.
    unsigned take_back_analysis();

    ntq_analytic_solver_results results_;
    ntq_geombld_options rebuild_counters_;
    ZM_Tangent_Analytic_Snapper tangent_snapper_;
    Unstable_Vertex_Solver resnapper_;
    ZM_Unstable_Vertex_Solver unstable_solver_;
    int saved_flag_ = 0;
    zm_analytic_solver_globals globals_;
    ZM_SurfSnap_Node_Type unstable_tag_;
    ZM_SurfSnap_Node_Type plain_tag_;
    int do_unstable_ = 1;
    int worsened_cache_ = -1;
    zm_anal_solv_options options_;
    unsigned stages_performed_ = 0;
    unsigned stages_not_performed_ = 0;
    // What the last analyze changed, until calculate ends; shared with the
    // backups, which never change it.
    std::shared_ptr<const bb_change_record> analysis_changes_;
};

int is_ATTRIB_ZM_AGGR_ANALYTIC(const ENTITY* e);

// The body's analytic aggregate, or null.
ATTRIB_ZM_AGGR_ANALYTIC* find_aggr_analytic(const BODY* body);
