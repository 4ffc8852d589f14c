/*
 * Stitches the faces of a body together and finishes the result. The main path prepares the body,
 * stitches it inside a trial frame, then reintersects faces, closes or tolerates the remaining
 * gaps, and repairs, merges and trims, each step depending on the success so far. The steps are
 * tied together by the stitch attributes on the edges: their heal-after-stitch mark selects the
 * edges to work on, and their gap sizes feed the working tolerance. A shorter route,
 * zm_stitch_body, runs the same stitch phases directly, without the trial frame or the finishing
 * steps.
 */
#include "heal/veviruza/heal_api/azmstch.hpp"

#include <algorithm>
#include <memory>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/heal_api/api_trace_impl.hpp"
#include "heal/veviruza/heal_api/init_body.hpp"
#include "heal/veviruza/heal_api/qor_healer_stitch.hpp"
#include "heal/veviruza/heal_api/tolerant_replace.hpp"
#include "heal/veviruza/init/heal_options.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/options.hpp"
#include "platform/base/timers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/boolean/face_merge.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/intersect/face_vertex_checks.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/journal.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"
#include "platform/repair/geometry_repairs.hpp"
#include "platform/repair/lumps_shells.hpp"
#include "platform/repair/merge_edge_policy.hpp"
#include "platform/toputil/edge_convexity.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/face_operations.hpp"
#include "platform/toputil/split_track_list.hpp"
#include "platform/toputil/tolerant_entities.hpp"
#include "platform/toputil/vertex_merge.hpp"

namespace {

// The body before the stitch, so that a replay starts from the same model.
// The level stays pushed for the whole call, so that the calls the stitch
// makes are not journalled again.
void journal_core_stitch(CJPushLevel& level, BODY* body) {
    if (!level.push_jrnl_lvl()) {
        return;
    }
    ContinuousJournal journal;
    journal.preprocess(body, "STCH");
    // The replay command written below refers to the body by this name, so the two must stay the
    // same.
    journal.generate_entity(body, "body_before_stitching");
    qor_fprintf(journal.file(), "(qor_healer:core_stitch body_before_stitching)\n");
    journal.generate_scm_footer();
}

// Collects the marked edges anew on each call. The steps ask again after anything that may have
// replaced edges, because a list kept from before could name edges no longer in the body.
ENTITY_LIST heal_after_stitch_edges(BODY* body) {
    ENTITY_LIST edges;
    zm_heal_after_stitch_edges(body, edges);
    return edges;
}

ENTITY_LIST vertices_of_edges(const ENTITY_LIST& edges) {
    ENTITY_LIST vertices;
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        EDGE* edge = static_cast<EDGE*>(e);
        vertices.add(edge->start());
        vertices.add(edge->end());
    }
    return vertices;
}

// Done before the faces are reintersected, so that the intersections are not cut short at the old
// limits of a surface.
void unlimit_face_surfaces(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int at = 0; ENTITY* e = faces.next_from(at); ++at) {
        if (SURFACE* surface = static_cast<FACE*>(e)->geometry()) {
            surface->equation_for_update().unlimit();
        }
    }
}

// Faces that meet only at a vertex are tracked, then the loops that touch
// themselves at a vertex are split.
outcome split_loops_touching_at_vertices(BODY* body, double g, split_track_list* tracker) {
    // The tracker has to be filled before the split below, which receives it and changes the very
    // loops recorded here. It may be null, and versions before v2210200 do not fill it at this
    // point.
    if (tracker != nullptr && !version_below(bv::v2210200)) {
        vk_for_each_face_shared_vertex(
            body, [tracker](FACE*, const ENTITY_LIST& touching) { tracker->add(touching); });
    }
    int splits = 0;
    return heal_loops_at_vertices(body, g, QOR::get_resabs(), splits, 0, tracker, 1, -1.0);
}

// Tolerant edges and vertices where gaps stay, the loops that now meet
// themselves at a vertex split, and the tolerant geometry repaired.
outcome make_tolerant_where_gaps_stay(BODY* body, double g, split_track_list* tracker) {
    const double resabs = QOR::get_resabs();
    ENTITY_LIST edges = heal_after_stitch_edges(body);
    int edges_made = 0;
    int vertices_made = 0;
    outcome result =
        api_make_tolerant_edges_and_vertices(body, edges_made, vertices_made, g, 1, &edges);

    // The loops are split even when the tolerant step failed; the earlier failure is then the one
    // that is reported.
    if (!version_below(bv::v2190000)) {
        const outcome loops = split_loops_touching_at_vertices(body, g, tracker);
        if (result.ok()) {
            result = loops;
        }
    }
    if (!result.ok()) {
        return result;
    }
    // Starts as a success, so on versions that skip the curve repair the answer is that of the
    // tolerant repair alone.
    outcome curves;
    if (!version_below(bv::v2170000)) {
        edges = heal_after_stitch_edges(body);
        const double tolmod = get_tolmod_max_tol().get_value();
        curves = api_fix_curve_geometry(edges, resabs, 1, tolmod, 1, 0, 0, -1.0);
    }
    // The tolerant repair runs even after a failed curve repair, but the failure of the curves
    // takes precedence in the answer.
    edges = heal_after_stitch_edges(body);
    const outcome tolerant = QOR_HEALER::api_fix_bad_tolerant_entities(body, 0, &edges, g);
    return curves.ok() ? tolerant : curves;
}

// Overlaps at knife edges, then edges of a lump that now lie on each other.
outcome heal_overlaps(BODY* body) {
    const double resabs = QOR::get_resabs();
    outcome result = api_heal_overlaps_at_knife(body, resabs);
    if (!result.ok()) {
        return result;
    }
    if (version_below(bv::v2210200)) {
        return result;
    }
    // This is 1 only from v2210200 up to but not including v2210300, since older versions have
    // already returned.
    const int flag = version_below(bv::v2210300) ? 1 : 0;
    ENTITY_LIST lumps;
    get_lumps(body, lumps);
    bool merged = false;
    for (int at = 0; ENTITY* lump = lumps.next_from(at); ++at) {
        // The call stands left of the || so that every lump is treated. With the operands swapped,
        // the first merge would make the loop skip the remaining lumps.
        merged = heal_coincident_edges(lump, resabs, 0, flag, -1.0) != 0 || merged;
    }
    return merged && !version_below(bv::v2210300) ? api_fix_lumps_shells(body) : result;
}

// Only an edge whose coedge has a partner gives up its glue tolerances; one that is still unshared
// after the stitch keeps them.
void remove_glue_of_stitched_edges(BODY* body) {
    const ENTITY_LIST edges = heal_after_stitch_edges(body);
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        EDGE* edge = static_cast<EDGE*>(e);
        if (edge->has_glue() && edge->coedge() != nullptr &&
            edge->coedge()->partner_or_null() != nullptr) {
            edge->remove_glue_tolerances();
        }
    }
}

void check_lumps_apart(BODY* body) {
    FACE* f1 = nullptr;
    FACE* f2 = nullptr;
    if (stitch_lump_lump_check_option().count() != 0 &&
        lump_lump_intersection_check(body, f1, f2) == 1) {
        // This raises instead of returning an outcome, so control leaves through the catch block
        // of api_zm_core_stitch and the whole call is rolled back.
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                  "two lumps of the stitched body intersect");
    }
}

// The caller's choices for the finishing steps. make_tedges selects between two treatments: 0
// merges duplicate vertices, anything else makes tolerant edges and vertices where gaps stay. The
// two merge flags go to the face merge policy and have no effect when merge_faces is 0.
struct core_stitch_switches {
    int make_tedges;
    int merge_faces;
    int merge_flag2;
    int merge_flag3;
    bool torus_sphere;
    bool heal_overlaps;
};

// The stitch and its finishing steps. Each step runs only while the outcome
// is a success, and its outcome becomes the call's, unless it is one whose
// failure is not decisive.
void core_stitch_steps(BODY* body, const core_stitch_switches& on, outcome& result,
                       std::unique_ptr<split_track_list>& tracker) {
    const double resabs = QOR::get_resabs();
    result = api_zm_init_body_for_healing(body);
    double base = resabs;
    double edge_tol = 0.0;
    double vertex_tol = 0.0;
    // The base tolerance covers what the body carried before the stitch. With resabs 1e-6, an edge
    // tolerance of 0.002 and a vertex tolerance of 0.005 it becomes 0.005001; when the query
    // answers 0 it stays at resabs.
    if (max_tolerance(body, edge_tol, vertex_tol) != 0) {
        base = std::max(edge_tol, vertex_tol) + resabs;
    }
    if (result.ok()) {
        outcome dropped;
        result = api_zm_stitch_auto(body, on.torus_sphere, &dropped);
        // A stitch the trial frame undid is a failed stitch here: the whole
        // call fails and rolls back, instead of finishing an unstitched body.
        if (result.ok() && !dropped.ok()) {
            result = dropped;
        }
    }
    if (result.ok()) {
        unlimit_face_surfaces(body);
        ENTITY_LIST edges = heal_after_stitch_edges(body);
        result = QOR_HEALER::api_reintersect_faces(body, &edges);
    }
    // From v2190000 on, the vertex merge and the loop split share this one tracker; for older
    // versions they receive a null pointer.
    if (!version_below(bv::v2190000)) {
        tracker.reset(QOR_NEW split_track_list());
    }
    // Uses resabs and not the wider stitch tolerance, so only vertices that practically coincide
    // are merged.
    if (result.ok() && on.make_tedges == 0) {
        int merged = 0;
        result = api_merge_duplicate_vertices(body, merged, resabs, -1.0, tracker.get(), 1);
    }
    // Read after the stitch, because it depends on the gap sizes recorded on the shared edges.
    // After a failure the base value merely fills the variable, as each step that uses it is
    // guarded by the outcome.
    const double g = result.ok() ? zm_core_stitch_tolerance(body, base) : base;
    if (result.ok()) {
        result = extend_face_surfaces(body, !version_below(bv::v2180000));
    }
    if (result.ok() && !version_below(bv::v2200000)) {
        ENTITY_LIST vertices = vertices_of_edges(heal_after_stitch_edges(body));
        optimize_two_edge_vertices(body, g, &vertices, 0, resabs, -1.0);
    }
    if (result.ok() && on.make_tedges != 0) {
        result = make_tolerant_where_gaps_stay(body, g, tracker.get());
    }
    // Convexity is worked out only after the vertices and tolerant edges have been settled, and
    // the marked edges are collected again for it.
    if (result.ok()) {
        ENTITY_LIST edges = heal_after_stitch_edges(body);
        ENTITY_LIST changed;
        result = api_fix_edge_convexity(body, -1.0, &changed, &edges, g, 1, 1, resabs, -1.0);
    }
    if (result.ok()) {
        if (!version_below(bv::v2160000)) {
            // Neither this repair nor the one in the trial frame below can fail the call, as their
            // outcomes are not kept.
            int repaired = 0;
            api_fix_edge_group(body, repaired);
        }
        // check_outcome turns a failed repair into an error inside the trial frame, which then
        // undoes that repair alone and leaves the body as it was before it.
        api_frame(bb_type::trial, [body] { check_outcome(api_fix_lumps_shells(body)); });
    }
    if (result.ok() && on.merge_faces != 0) {
        // merge_flag3 goes in first and merge_flag2 third, the reverse of the order in which
        // api_zm_core_stitch takes them.
        standard_merge_edge_cb policy(on.merge_flag3, version_below(bv::v2200100) ? 1 : 0,
                                      on.merge_flag2, version_below(bv::v2210300) ? 0 : 1);
        result = api_merge_faces(body, QOR::optional<int>(), &policy, 1, -1.0);
    }
    if (result.ok()) {
        result = api_trim_body_faces(body);
    }
    if (result.ok() && on.torus_sphere) {
        result = api_fix_torus_sphere_loops(body);
    }
    if (result.ok() && on.heal_overlaps && !version_below(bv::v2210000)) {
        result = heal_overlaps(body);
    }
    if (result.ok()) {
        if (!version_below(bv::v2220200)) {
            remove_glue_of_stitched_edges(body);
        }
        check_lumps_apart(body);
    }
}

// The stitch phases inside the trial frame; its outcome decides whether the
// trial is kept.
void stitch_phases(BODY* body, bool torus_sphere, outcome& result) {
    ntq_anal_stitch_results analysis;
    zm_analyze_stitch(body, &analysis);
    // The saver must exist before the option is set. It puts the former value back on leaving,
    // also when a phase raises, so the analysed maximum applies to this stitch alone.
    context_option_saver<double> max_stitch_tol(get_ntq_max_stitch_tol());
    get_ntq_max_stitch_tol().set(analysis.max_tol);
    // Works with the maximum tolerance set just above, so it cannot be moved ahead of the
    // analysis.
    if (torus_sphere && !version_below(bv::v2190000)) {
        ENTITY_LIST shells;
        get_shells(body, shells);
        result =
            api_fix_torus_sphere_loops_unstitched(shells, get_ntq_max_stitch_tol().get_value());
    }
    // The phases build on each other in this order: calculate, fix, repair. A failure of the torus
    // and sphere step does not stop them; it only skips the final check, and the trial then ends
    // with that failure. Between phases an interrupt can be noticed.
    zm_calculate_stitch(body);
    sdk_poll_interrupt(true);
    zm_fix_stitch(body);
    sdk_poll_interrupt(true);
    zm_repair_stitch(body);
    sdk_poll_interrupt(true);
    api_fix_edge_param_range(body);
    if (result.ok()) {
        result = zm_post_stitch_check(body);
    }
}

}  // namespace

outcome api_zm_core_stitch(BODY*& body, int make_tedges, int end_healing, int merge_faces,
                           int merge_flag2, int merge_flag3, bool torus_sphere,
                           bool heal_overlaps) {
    QOR_TIMER("api_zm_core_stitch");
    CJPushLevel level;
    const core_stitch_switches on{make_tedges, merge_faces,  merge_flag2,
                                  merge_flag3, torus_sphere, heal_overlaps};
    return api_frame(bb_type::api, [&](outcome& result) {
        check_entity_usable(body, "api_zm_core_stitch");
        journal_core_stitch(level, body);
        std::unique_ptr<split_track_list> tracker;
        try {
            core_stitch_steps(body, on, result, tracker);
        } catch (...) {
            // The closing part runs on every way out; the error goes on to
            // the frame, which rolls the whole call back.
            tracker.reset();
            throw;
        }
        tracker.reset();
        // Closing is needed only after a success, because the rollback of a failed call also takes
        // back the preparation made inside the frame.
        if (end_healing != 0 && result.ok()) {
            result = api_zm_end_body_for_healing(body);
        }
    });
}

// Drops the outcome of the trial, so a caller of this form sees success even when the stitch was
// undone. A caller that has to tell the difference passes its own outcome to the form below.
outcome api_zm_stitch_auto(BODY* body, bool torus_sphere) {
    outcome dropped;
    return api_zm_stitch_auto(body, torus_sphere, &dropped);
}

// Works with two nested frames. The inner trial frame undoes a stitch that failed, while the outer
// one still ends in success, since the trial's outcome is not passed on to it. That outcome
// reaches the caller only through dropped, which may be null.
outcome api_zm_stitch_auto(BODY* body, bool torus_sphere, outcome* dropped) {
    QOR_TIMER("api_zm_stitch_auto");
    return traced_api_call(heal_debug::heal_stch, "api_zm_stitch_auto", [&] {
        return api_frame(bb_type::api, [&] {
            const outcome trial = api_frame(bb_type::trial, [&](outcome& result) {
                stitch_phases(body, torus_sphere, result);
            });
            if (dropped != nullptr) {
                *dropped = trial;
            }
        });
    });
}

// Fails when stitching was switched on and invalid unshared edges remain, which makes the
// surrounding trial undo the stitch. A body without the stitch aggregate passes.
outcome zm_post_stitch_check(BODY* body) {
    const ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body);
    if (aggregate != nullptr && aggregate->do_stitch() != 0 &&
        aggregate->num_invalid_unshared_edges() > 0) {
        return kernel_api_failure();
    }
    return outcome();
}

// Empties the list first, so whatever the caller had in it is lost. Edges without a stitch
// attribute are left out.
void zm_heal_after_stitch_edges(BODY* body, ENTITY_LIST& out) {
    out.clear();
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        const ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(static_cast<EDGE*>(e));
        if (attrib != nullptr && attrib->heal_after_stitch() != 0) {
            out.add(e);
        }
    }
}

// Twice the larger of the set stitch tolerance and the widest recorded gap, capped at 1.1 but
// never below base or the tolerant modelling maximum. With a set tolerance of 0.01, a gap of 0.2,
// a base of 0.001 and a maximum of 0.05 the result is 0.4. A gap of 0.8 would give 1.6 and is cut
// to 1.1, whereas a base of 2 gives 2, as the cap does not apply to it.
double zm_core_stitch_tolerance(BODY* body, double base) {
    const double s = ntq_get_stitch_tolerance();
    double gmax = 0.0;
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        EDGE* edge = static_cast<EDGE*>(e);
        // The gap of an edge that was not joined to another says nothing about the stitch and is
        // skipped.
        if (edge->coedge() == nullptr || edge->coedge()->partner_or_null() == nullptr) {
            continue;
        }
        if (ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(edge)) {
            gmax = std::max(gmax, attrib->gap_size());
        }
    }
    const double tolmod = get_tolmod_max_tol().get_value();
    return std::max(tolmod, std::max(base, std::min(1.1, 2.0 * std::max(s, gmax))));
}

// The outcomes of preparing and closing are not examined here; only an error raised inside the
// frame makes the call fail.
outcome zm_stitch_body(BODY* body) {
    return api_frame(bb_type::api, [&] {
        api_zm_init_body_for_healing(body);
        zm_attach_healing_attribs(body);
        ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body);
        if (aggregate == nullptr) {
            aggregate = QOR_NEW ATTRIB_ZM_AGGR_STITCH(body);
            // The attribute is attached to the body through its constructor, so the pointer is not
            // kept and the lookup below finds it again. This happens only when the stitch
            // aggregate had to be made too.
            if (find_aggr_geombuild(body) == nullptr) {
                QOR_NEW ATTRIB_ZM_AGGR_GEOMBUILD(body);
            }
        }
        if (ATTRIB_ZM_AGGR_GEOMBUILD* geombuild = find_aggr_geombuild(body)) {
            geombuild->attach_all_entity_attribs();
        }
        // Comes before the analysis, so that the analysis sees the replaced edges and vertices.
        zm_replace_unshared_tolerant_ents(body);
        aggregate->analyze();
        zm_calculate_stitch(body);
        zm_fix_stitch(body);
        zm_repair_stitch(body);
        // The stitch phases read the attributes, so these may go only now; aggregate must not be
        // used after this point.
        zm_detach_healing_attribs(body);
        zm_make_closed_body_single_sided(body);
        api_zm_end_body_for_healing(body);
    });
}

// Answers 0 for null, for an entity that is not a body and for a body without faces.
int zm_is_body_with_faces(ENTITY* entity) {
    if (entity == nullptr || !is_BODY(entity)) {
        return 0;
    }
    ENTITY_LIST faces;
    get_faces(entity, faces);
    return faces.iteration_count() > 0 ? 1 : 0;
}
