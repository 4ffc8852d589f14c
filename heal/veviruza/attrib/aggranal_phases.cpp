// The analytic aggregate's phases: analyze decides which stages the body
// needs and prepares them, calculate runs them in their fixed order and
// rebuilds the edges and vertices round the surfaces that moved.

#include <memory>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util_rebuild.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The stage values the solver reads from the aggregate.
enum solver_stage : int {
    stage_analyse = 0,
    stage_tangent = 1,
    stage_unstable = 21,
    stage_resnap = 22,
    stage_check = 23,
    stage_rebuild = 3,
};

// The regularisation runs at a tenth of the radius change the tangent
// stage allows, so that it evens out only what is plainly meant equal.
constexpr double regularisation_scale_share = 10.0;

SURFACE* analytic_surface_of(FACE* face) {
    SURFACE* s = zm_get_face_geometry(face);
    return s != nullptr && !is_SPLINE(s) && s->has_equation() ? s : nullptr;
}

// Whether a snap attribute of any class on the surface has a node that
// moved its surface.
bool has_moved_node(const SURFACE* surface) {
    for (ATTRIB* a = find_attrib(surface, ATTRIB_ZM_TYPE, ATTRIB_ZM_SURFACE_SNAP_TYPE);
         a != nullptr; a = find_next_attrib(a, ATTRIB_ZM_TYPE, ATTRIB_ZM_SURFACE_SNAP_TYPE)) {
        const ZM_SurfSnap* node = static_cast<ATTRIB_ZM_SURFACE_SNAP*>(a)->get_zm_surf_snap();
        if (node != nullptr && node->get_surface_modify() != 0) {
            return true;
        }
    }
    return false;
}

// A surface moves with its unstable-vertex group, whose node sits on one
// member only: the surface counts as moved when any member's node moved.
bool surface_or_group_moved(const SURFACE* surface) {
    if (has_moved_node(surface)) {
        return true;
    }
    const GROUP* group = zm_uvertex_group_of(surface);
    if (group == nullptr) {
        return false;
    }
    for (int i = 0; i < group->count(); ++i) {
        const ENTITY* member = group->member(i);
        if (member != surface && is_SURFACE(member) &&
            has_moved_node(static_cast<const SURFACE*>(member))) {
            return true;
        }
    }
    return false;
}

// The analytic faces of a body with their surfaces as a stage found them.
class surface_snapshot {
  public:
    explicit surface_snapshot(BODY* body) {
        ENTITY_LIST faces;
        get_entities_of_type(FACE_TYPE, body, faces);
        for (int i = 0; i < faces.count(); ++i) {
            auto* f = static_cast<FACE*>(faces[i]);
            if (SURFACE* s = f == nullptr ? nullptr : analytic_surface_of(f)) {
                entries_.push_back({f, s, std::unique_ptr<surface>(s->equation().make_copy())});
            }
        }
    }

    // Every face whose surface the stage moved, by its node's record or by
    // its equation, is given its surface again, which resets the geometry
    // building of the face and of its edges, coedges and vertices.
    void reset_moved_faces() const {
        for (const entry& e : entries_) {
            SURFACE* now = analytic_surface_of(e.face);
            if (now == nullptr) {
                continue;
            }
            const bool moved =
                now != e.entity || !(now->equation() == *e.equation) || surface_or_group_moved(now);
            if (moved) {
                zm_set_face_geometry(e.face, now);
            }
        }
    }

  private:
    struct entry {
        FACE* face;
        SURFACE* entity;
        std::unique_ptr<surface> equation;
    };
    std::vector<entry> entries_;
};

// The snap attributes of every class on the surface let their nodes go and
// are lost, and so are its unstable-vertex group memberships.
void lose_surface_solver_attribs(SURFACE* s) {
    if (s == nullptr) {
        return;
    }
    while (ATTRIB* a = find_attrib(s, ATTRIB_ZM_TYPE, ATTRIB_ZM_SURFACE_SNAP_TYPE)) {
        auto* snap = static_cast<ATTRIB_ZM_SURFACE_SNAP*>(a);
        ZM_SurfSnap* node = snap->get_zm_surf_snap();
        snap->free_surf_snap();
        snap->lose();
        // A node no graph holds (one a copy of the model brought along with
        // its attribute) has no user left: it goes too.
        if (node != nullptr && !node->is_lost() && node->use_count() == 0) {
            node->lose();
        }
    }
    while (ATTRIB_ZM_UVERTEX_GROUP* g = zm_find_uvertex_group_attrib(s)) {
        g->lose();
    }
}

}  // namespace

void ATTRIB_ZM_AGGR_ANALYTIC::record_incoming_edges() {
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, owner_body(), edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* attrib = e == nullptr || zm_is_analytic_analytic_edge(e) == 0
                                                   ? nullptr
                                                   : find_edge_geombuild_attrib(e);
        if (attrib != nullptr && attrib->is_good_incoming() == -1) {
            // The first judgement of an edge is what it came in as.
            attrib->is_bad();
        }
    }
}

BODY* ATTRIB_ZM_AGGR_ANALYTIC::owner_body() const {
    return body();
}

void ATTRIB_ZM_AGGR_ANALYTIC::report_stage(zm_analytic_stage stage, int performed) {
    backup();
    if (performed != 0) {
        stages_performed_ |= stage;
    } else {
        stages_not_performed_ |= stage;
    }
}

void ATTRIB_ZM_AGGR_ANALYTIC::analyze() {
    backup();
    analysis_changes_.reset();
    // Kept so that a calculate whose run worsens the body can put it back
    // as analyze found it.
    auto changes = std::make_shared<bb_change_record>();
    changes->record([this] { analyze_body(); });
    backup();
    analysis_changes_ = std::move(changes);
}

void ATTRIB_ZM_AGGR_ANALYTIC::analyze_body() {
    stages_performed_ = 0;
    stages_not_performed_ = 0;
    record_incoming_edges();
    // The two checks run solves whose contexts write into this aggregate:
    // they come before the counters are zeroed and the tolerances set.
    const int needed = is_analytic_tangency_good() != 0 && is_unstable_vertex_good() != 0 ? 0 : 1;
    const int flags = zm_has_no_nonmanifold_edges(owner_body()) != 0 ? needed : 0;
    globals_.do_tangent_snapping = flags;
    globals_.do_check_snapping = flags;
    do_unstable_ = flags;
    set_heal_status(MODULE_HEAL_ANALYZE_RUNNING);
    globals_.stage = stage_analyse;
    set_globals();
    set_tolerances();
    bind_solvers_to_owner();
    if (globals_.do_tangent_snapping == 1) {
        report_stage(ZM_ANALYTIC_COINCIDENT, coincident_solver());
        report_stage(ZM_ANALYTIC_TANGENT_GRAPH, run_tangent_graph());
        solver_globals_for_change().max_scale /= regularisation_scale_share;
        const int regularised = normal_and_scale_solver();
        solver_globals_for_change().max_scale *= regularisation_scale_share;
        report_stage(ZM_ANALYTIC_REGULARISE, regularised);
    }
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

void ATTRIB_ZM_AGGR_ANALYTIC::calculate() {
    backup();
    if (options_.do_analytic == 0) {
        return;
    }
    stages_performed_ &= zm_analytic_analyze_stages;
    stages_not_performed_ &= zm_analytic_analyze_stages;
    set_heal_status(MODULE_HEAL_CALCULATE_RUNNING);
    bind_solvers_to_owner();
    refresh_tangent_clusters();
    // The coincident faces were counted in analyse, and nothing in this
    // phase counts them again: the count is kept for the results.
    const int coincident = globals_.coincident_count;
    set_globals();
    globals_.coincident_count = coincident;
    BODY* body = owner_body();
    // The stages that move surfaces and the rebuild after them are one
    // trial: a run that leaves more edges between analytic faces bad than
    // it mends is undone, and the rebuild then runs on the surfaces as they
    // were.
    const ntq_geombld_options counters_before = rebuild_counters_;
    unsigned moved_stages = 0;
    bool worsened = false;
    const outcome run = api_frame(bb_type::trial, [&](outcome& out) {
        run_moving_stages(body);
        rebuild_and_fill(body);
        moved_stages = stages_performed_ & zm_analytic_moving_stages;
        worsened = count_worsened_edges() > 0;
        if (worsened) {
            out = kernel_api_failure();
        }
    });
    if (worsened) {
        rebuild_counters_ = counters_before;
        const unsigned undone = moved_stages | take_back_analysis();
        for (unsigned bit = 1; bit != 0; bit <<= 1) {
            if ((undone & bit) != 0) {
                report_stage(static_cast<zm_analytic_stage>(bit), 0);
            }
        }
        rebuild_and_fill(body);
    } else {
        check_outcome(run);
    }
    if (worsened_cache_ < 0) {
        backup();
        worsened_cache_ = worsened ? 1 : 0;
    }
    backup();
    analysis_changes_.reset();
    cleanup();
    set_heal_status(MODULE_HEAL_PHASE_DONE);
}

unsigned ATTRIB_ZM_AGGR_ANALYTIC::take_back_analysis() {
    const std::shared_ptr<const bb_change_record> changes = analysis_changes_;
    if (changes == nullptr) {
        return 0;
    }
    // Taking analyze back puts this aggregate back too, its graph gone with
    // the nodes analyze made; what analyze decided and what the run
    // reported stay.
    const zm_analytic_solver_globals globals = globals_;
    const int unstable = do_unstable_;
    const unsigned performed = stages_performed_;
    const unsigned not_performed = stages_not_performed_;
    const ntq_geombld_options counters = rebuild_counters_;
    if (!changes->undo(this)) {
        return 0;
    }
    backup();
    globals_ = globals;
    do_unstable_ = unstable;
    stages_performed_ = performed & ~zm_analytic_analyze_stages;
    stages_not_performed_ = not_performed;
    rebuild_counters_ = counters;
    set_heal_status(MODULE_HEAL_CALCULATE_RUNNING);
    return performed & zm_analytic_analyze_stages;
}

void ATTRIB_ZM_AGGR_ANALYTIC::run_moving_stages(BODY* body) {
    if (globals_.do_tangent_snapping == 1) {
        solver_globals_for_change().stage = stage_tangent;
        const surface_snapshot before(body);
        report_stage(ZM_ANALYTIC_TANGENT_SNAP, run_tangent_snap());
        before.reset_moved_faces();
    }
    if (do_unstable_ == 1) {
        solver_globals_for_change().stage = stage_unstable;
        const surface_snapshot before_solve(body);
        const int solved = run_unstable_solve();
        report_stage(ZM_ANALYTIC_UNSTABLE, solved >= 0 ? 1 : 0);
        if (solved > 0) {
            before_solve.reset_moved_faces();
            solver_globals_for_change().stage = stage_resnap;
        }
        if (globals_.uv_surface_moved != 0) {
            const surface_snapshot before_resnap(body);
            report_stage(ZM_ANALYTIC_RESNAP, run_resnap());
            before_resnap.reset_moved_faces();
        }
        release_unstable_solvers();
    }
    if (globals_.do_check_snapping == 1) {
        solver_globals_for_change().stage = stage_check;
        const surface_snapshot before(body);
        report_stage(ZM_ANALYTIC_CHECK, run_check_snapping());
        before.reset_moved_faces();
    }
}

void ATTRIB_ZM_AGGR_ANALYTIC::rebuild_and_fill(BODY* body) {
    solver_globals_for_change().stage = stage_rebuild;
    zm_rebuild_geometry_after_solve(body, &rebuild_counters_);
    report_stage(ZM_ANALYTIC_REBUILD, 1);
    fill_results(rebuild_counters_);
}

void ATTRIB_ZM_AGGR_ANALYTIC::cleanup() {
    release_unstable_solvers();
    BODY* body = owner_body();
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        while (ATTRIB* a = find_leaf_attrib(vertices[i], ATTRIB_ZM_VERTEX_SNAP_TYPE)) {
            auto* snap = static_cast<ATTRIB_ZM_VERTEX_SNAP*>(a);
            snap->free_vert_snap();
            snap->lose();
        }
    }
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (f == nullptr) {
            continue;
        }
        // The face's own surface and the one its geometry building holds
        // may differ; the solver worked on the latter.
        lose_surface_solver_attribs(f->geometry());
        lose_surface_solver_attribs(zm_get_face_geometry(f));
    }
    release_tangent_graph();
}

void ATTRIB_ZM_AGGR_ANALYTIC::lose() {
    if (!is_lost()) {
        release_unstable_solvers();
        release_tangent_graph();
    }
    ATTRIB_ZM_AGGR_GEOMBUILD_BASE::lose();
}
