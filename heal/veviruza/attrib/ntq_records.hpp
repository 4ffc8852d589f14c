#pragma once
// The option and result records of the stitch and geometry analyses, and
// the other exported result records declared beside them. All are plain
// values: the constructors set every field, so no record depends on how its
// memory was obtained.

#include <cstdint>

// The options of a stitch run, held by the stitch aggregate and passed to
// the stitch driver.
struct ntq_stitch_options {
    double current_tol = 0.0;  // tolerance of the running pass
    double min_tol = 1e-5;
    double max_tol = 1.0;
    double repair_tol = 0.0;  // older behaviour only
    int stitch = 1;           // the driver runs only when 1
    int stitch_running = 1;
    double box_diagonal = -1.0;  // of the input's box; -1 until analysed
    double tang_tol = 0.0;       // curve-match tolerance of short free edges
    // 1: candidate pairs always use the edges' box tolerances; 0: two edges
    // of one shell only when their normals at the matched vertex oppose.
    int use_box_tol = 1;
};

// What ntq_analyze_stitch found.
struct ntq_anal_stitch_results {
    // 0 nothing to stitch; 1 stitching with an open or closed body among
    // the input; 2 loose faces only.
    int stitch_type = 0;
    double min_tol = 0.0;
    double max_tol = 0.0;
    int user_max = 0;  // 1 when the maximum came from the context option
};

// Counters of a stitch run, filled by the stitch driver.
struct ntq_stitch_results {
    int closed_bodies = 0;
    int open_bodies = 0;
    int copied_count = 0;
    int closed_free_loops = 0;
    int edges_in_closed_loops = 0;
    int edges_in_open_chains = 0;  // a calculate phase that leaves any fails
    int pairs_between_bodies = 0;
    int edges_with_splits = 0;
    int edges_at_start = 0;
    int zeroed_count = 0;
    int working_closed_bodies = 0;
    int working_open_bodies = 0;
    int schedule_step = 0;
    int schedule_decade = 0;
    int coalesced_edges = 0;
    int short_edges_joined = 0;
    int short_edges_split = 0;
    double last_pass_tol = 0.01;
};

// What zm_analyze_geometry_for_body counted on a body.
struct ntq_anal_geometry_results {
    int edges = 0;
    int bad_edges = 0;
    int coedges = 0;
    int bad_coedges = 0;
    int vertices = 0;
    int bad_vertices = 0;
    // Bad shared edges, by the tangency of their faces and the kind of
    // surfaces and parameter lines their coedges lie on.
    int nontangential_analytic = 0;
    int nontangential_other = 0;
    int tangential = 0;
    int tangential_analytic = 0;
    int on_faces_not_g1_healed = 0;
    int tangential_uv_uv = 0;
    int tangential_uv_nonuv = 0;
    int tangential_nonuv_nonuv = 0;
    int tangential_on_split_spline = 0;
    int tangential_boundary_boundary = 0;
    int tangential_boundary_end_to_end = 0;
    int tangential_boundary_inner = 0;
    int tangential_inner_inner = 0;
    int unused_20 = 0;
    int faces = 0;
    int zero_22 = 0;
    int edges_and_vertices_good = 1;
    int all_good = 1;
    int percent_good = 0;
    // 1 when every tangential bad edge that is not between analytic
    // surfaces lies between boundary parameter lines running end to end.
    int tangential_all_end_to_end = 1;
    int zero_27 = 0;
    int edges_examined = 0;
    int coedges_examined = 0;
    int vertices_examined = 0;
};

// Geometry-building results held by the geometry-building aggregate; no
// operation fills them yet.
struct ntq_geometry_results {
    std::int64_t words[25] = {};
};

struct ntq_geom_types {
    int counts[7] = {};
};

struct ntq_spline_solver_results {
    int fields[18] = {};
    void init() { *this = ntq_spline_solver_results{}; }
};

struct ntq_transversal_solver_results {
    int fields[10] = {};
};

// Tangency along an edge: the largest and the smallest magnitude of the
// cross product of its two faces' unit normals; -1 while not computed.
struct edge_data_struct {
    double largest = -1.0;
    double smallest = -1.0;
};
