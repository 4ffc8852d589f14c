/*
 * Measures a model before healing, in two independent analyses. The stitch analysis joins the
 * boxes of the input, turns the diagonal into a maximum tolerance, stores that in the thread's
 * healing context, classifies the input and finally lets the context option override the maximum.
 * The geometry analysis collects a body's vertices, edges, coedges and faces, asks the attributes
 * of all but the faces whether they are bad or deviate, and derives summary flags and a percentage
 * from the counts. It works on a local record that the body's aggregate points to meanwhile, and
 * copies it to the caller at the end.
 */
#include "heal/veviruza/attrib/preheal_analysis.hpp"

#include <cstdint>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"

// -------- the stitch analysis --------

namespace {

bool is_body_with_faces(ENTITY* e) {
    if (!is_entity_type(e, 0, BODY_TYPE)) {
        return false;
    }
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, e, faces);
    return faces.count() > 0;
}

int face_count(ENTITY* body) {
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, body, faces);
    return faces.count();
}

// Judged by the edge's first coedge alone; an edge without a coedge counts as not shared.
bool edge_is_shared(EDGE* edge) {
    COEDGE* c = edge->coedge();
    return c != nullptr && c->partner_or_null() != nullptr;
}

// Every edge that has a curve is shared.
bool body_is_closed(ENTITY* body) {
    ENTITY_LIST edges;
    get_entities_of_type(EDGE_TYPE, body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        // Edges without a curve are passed over, so they cannot make a body open. A body with no
        // edges at all comes out closed.
        if (edge->geometry() != nullptr && !edge_is_shared(edge)) {
            return false;
        }
    }
    return true;
}

// The largest stitch tolerance a box of diagonal d allows; 0 above the
// table, where the caller's maximum stands.
double max_tol_for_diagonal(double d) {
    struct step {
        double below;
        double max_tol;
    };
    // The rows must stay in ascending order, because the first limit above d wins. The comparison
    // is strict: a diagonal of 0.5 gives 0.01, one of exactly 1.0 falls to the next row and gives
    // 0.1, and 10.0 or more gives 0.
    static constexpr step table[] = {{0.01, 1e-4}, {0.1, 1e-3}, {1.0, 0.01}, {10.0, 0.1}};
    for (const step& s : table) {
        if (d < s.below) {
            return s.max_tol;
        }
    }
    return 0.0;
}

// 0 nothing to stitch; 1 with an open body, or loose faces beside a closed
// body; 2 loose faces alone.
int classify_for_stitch(ENTITY_LIST& entities) {
    int loose_faces = 0;
    int open_bodies = 0;
    int closed_bodies = 0;
    for (int i = 0; i < entities.count(); ++i) {
        ENTITY* e = entities[i];
        if (is_entity_type(e, 0, FACE_TYPE)) {
            ++loose_faces;
            continue;
        }
        if (!is_entity_type(e, 0, BODY_TYPE)) {
            continue;
        }
        api_change_body_trans(static_cast<BODY*>(e), nullptr, 0);
        const int faces = face_count(e);
        // A body with a single face is treated as a loose face, whether or not its edges are
        // shared. A body without faces adds to none of the counts.
        if (faces == 1) {
            ++loose_faces;
        } else if (faces > 1) {
            ++(body_is_closed(e) ? closed_bodies : open_bodies);
        }
    }
    // One open body settles the class, whatever else is present. Otherwise two loose faces are
    // needed: a closed body with one loose face gives 0, a closed body with two gives 1, and two
    // single-face bodies alone give 2.
    if (open_bodies > 0) {
        return 1;
    }
    if (loose_faces >= 2) {
        return closed_bodies > 0 ? 1 : 2;
    }
    return 0;
}

// The context option's maximum replaces the analysed one when positive
// (below 2210300 also when negative).
void apply_user_maximum(ntq_anal_stitch_results& results) {
    const double user_max = get_zm_max_stitch_tol().get_value();
    // Zero means no user maximum in every version, so the analysed value stays.
    const bool taken = user_max > 0.0 || (user_max < 0.0 && version_below(bv::v2210300));
    if (!taken) {
        return;
    }
    results.max_tol = user_max;
    results.user_max = 1;
    // From 2130000 on the thread's tolerance follows the user's maximum too; below that it keeps
    // the analysed value, and the two can differ.
    if (!version_below(bv::v2130000)) {
        heal_thread_ctx_set_stitch_tol(user_max);
    }
}

}  // namespace

void ntq_get_body_types_and_box(ENTITY_LIST& entities, QOR::box& box) {
    // Whatever the caller's box held is dropped, because the loop below only ever enlarges it.
    box = QOR::box::unset();
    for (int i = 0; i < entities.count(); ++i) {
        ENTITY* e = entities[i];
        if (!is_entity_type(e, 0, FACE_TYPE) && !is_body_with_faces(e)) {
            continue;
        }
        ENTITY_LIST edges;
        get_entities_of_type(EDGE_TYPE, e, edges);
        // Without edges there is nothing for the inner loop to join, so the entity's own box
        // stands in and its extent is not lost.
        if (edges.count() == 0) {
            box |= zm_get_entity_box(e);
            continue;
        }
        for (int j = 0; j < edges.count(); ++j) {
            box |= zm_get_entity_box(edges[j]);
        }
    }
}

void ntq_analyze_stitch(ENTITY_LIST& entities, ntq_anal_stitch_results* results,
                        ntq_stitch_options* options) {
    if (results == nullptr || options == nullptr) {
        return;
    }
    QOR::box box;
    ntq_get_body_types_and_box(entities, box);
    const double diagonal = box.diagonal();
    options->box_diagonal = diagonal;

    results->min_tol = options->min_tol;
    const double table_max = max_tol_for_diagonal(diagonal);
    // A diagonal of 5 gives 0.1 from the table; a diagonal of 50 is beyond it and takes
    // options->max_tol, which is 1.0 by default.
    results->max_tol = table_max > 0.0 ? table_max : options->max_tol;
    // Has to precede apply_user_maximum, which may replace this value; the other way round the
    // analysed maximum would overwrite the user's.
    heal_thread_ctx_set_stitch_tol(results->max_tol);

    results->stitch_type = classify_for_stitch(entities);
    apply_user_maximum(*results);
}

double ntq_get_stitch_tolerance() {
    return heal_thread_ctx_get_stitch_tol();
}

// -------- the geometry analysis --------

namespace {

// The running counts of one analysis.
struct geometry_counts {
    ntq_anal_geometry_results r;
    // The deviating counts are kept outside the exported record, as they serve only to work out
    // percent_good.
    int deviating_edges = 0;
    int deviating_coedges = 0;
    int deviating_vertices = 0;
};

// Tells the body's geometry-building aggregate which analysis is running
// for as long as it runs, also when it ends by an error.
class current_analysis_scope {
  public:
    current_analysis_scope(BODY* body, ntq_anal_geometry_results* analysis)
        : aggregate_(find_aggr_geombuild(body)) {
        // The body may have no aggregate; the analysis then runs without announcing itself.
        if (aggregate_ != nullptr) {
            aggregate_->set_current_analysis(analysis);
        }
    }
    ~current_analysis_scope() {
        if (aggregate_ != nullptr) {
            aggregate_->set_current_analysis(nullptr);
        }
    }
    // A copy's destructor would clear the aggregate's pointer while the analysis was still
    // running.
    current_analysis_scope(const current_analysis_scope&) = delete;
    current_analysis_scope& operator=(const current_analysis_scope&) = delete;

  private:
    ATTRIB_ZM_AGGR_GEOMBUILD* aggregate_;
};

// A deviating entity that was marked computed is not computed any more.
void clear_computed_if_deviating(ATTRIB_ZM_ENT_GEOMBUILD_BASE* a, int does_not_deviate) {
    if (does_not_deviate == 0 && a->is_computed() == 1) {
        a->set_computed(0);
    }
}

// Each edge goes down one branch of nested counts. With both sides on parameter lines and one of
// them on a boundary, it adds to tangential, tangential_uv_uv and tangential_boundary_inner, then
// still takes the split-spline test. Pairs of analytic sides and end-to-end boundary pairs return
// before that test.
void classify_tangential_edge(const zm_coedge_details& d1, const zm_coedge_details& d2,
                              ntq_anal_geometry_results& r) {
    ++r.tangential;
    if (d1.is_analytic() != 0 && d2.is_analytic() != 0) {
        ++r.tangential_analytic;
        return;
    }
    const int uv = d1.is_uv() + d2.is_uv();
    if (uv == 2) {
        ++r.tangential_uv_uv;
        const int boundary = d1.is_uv_boun() + d2.is_uv_boun();
        if (boundary == 2) {
            ++r.tangential_boundary_boundary;
            if (d1.is_end_to_end() != 0 && d2.is_end_to_end() != 0) {
                ++r.tangential_boundary_end_to_end;
                return;
            }
        } else if (boundary == 1) {
            ++r.tangential_boundary_inner;
        } else {
            ++r.tangential_inner_inner;
        }
    } else if (uv == 1) {
        ++r.tangential_uv_nonuv;
    } else {
        ++r.tangential_nonuv_nonuv;
    }
    auto on_split_spline = [](const zm_coedge_details& d) {
        return d.is_analytic() == 0 && (d.loop_neighbour_count == 3 || d.loop_neighbour_count == 4);
    };
    if (on_split_spline(d1) || on_split_spline(d2)) {
        ++r.tangential_on_split_spline;
    }
}

// Sorts a bad shared edge by the tangency of its faces and the parameter
// lines its coedges lie on. The details are taken for every classified
// edge, so that a non-tangential edge with a spline side counts as such.
// An edge whose tangency has not been measured yet is not sorted.
void classify_bad_edge(EDGE* edge, ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a, ntq_anal_geometry_results& r) {
    COEDGE* c1 = edge->coedge();
    // Tangency compares two faces, so an edge without a partner coedge is left out of the sorting
    // though it is already counted as bad.
    if (c1 == nullptr || c1->partner_or_null() == nullptr) {
        return;
    }
    const int tangency = a->is_tangential(0);
    if (tangency < 0) {
        return;
    }
    zm_coedge_details d1;
    zm_coedge_details d2;
    a->get_coedge_details(d1, d2);
    if (tangency == 0) {
        // The conditional yields one of the two counters itself, and the increment acts on that
        // one.
        ++(d1.is_analytic() != 0 && d2.is_analytic() != 0 ? r.nontangential_analytic
                                                          : r.nontangential_other);
        return;
    }
    classify_tangential_edge(d1, d2, r);
}

void count_edges(const ENTITY_LIST& edges, geometry_counts& c) {
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* a = find_edge_geombuild_attrib(edge);
        if (a == nullptr) {
            continue;
        }
        const int on_faces = a->does_not_deviate();
        clear_computed_if_deviating(a, on_faces);
        // Tested for every edge that has an attribute, bad or not, so this count can exceed
        // bad_edges.
        if (on_faces != 0 && a->is_analytic_edge_G1_healed() == 0) {
            ++c.r.on_faces_not_g1_healed;
        }
        ++c.r.edges_examined;
        if (a->is_bad() != 0) {
            ++c.r.bad_edges;
            // Counted only among bad edges, so deviating_edges never exceeds bad_edges.
            c.deviating_edges += on_faces == 0 ? 1 : 0;
            classify_bad_edge(edge, a, c.r);
        }
    }
}

// Vertices and coedges: examined, bad, and bad and deviating.
void count_simple(const ENTITY_LIST& entities, int& examined, int& bad, int& deviating) {
    // The caller passes its own counters by reference, which lets one loop serve both entity
    // kinds. The examined count falls short of the list's size when some entities have no
    // attribute.
    for (int i = 0; i < entities.count(); ++i) {
        ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = zm_find_entity_geombuild_attrib(entities[i]);
        if (a == nullptr) {
            continue;
        }
        const int on_faces = a->does_not_deviate();
        clear_computed_if_deviating(a, on_faces);
        ++examined;
        if (a->is_bad() != 0) {
            ++bad;
            deviating += on_faces == 0 ? 1 : 0;
        }
    }
}

void fill_summary(geometry_counts& c) {
    ntq_anal_geometry_results& r = c.r;
    r.zero_22 = 0;
    r.zero_27 = 0;
    r.edges_and_vertices_good = r.bad_edges == 0 && r.bad_vertices == 0 ? 1 : 0;
    r.all_good = r.edges_and_vertices_good != 0 && r.bad_coedges == 0 ? 1 : 0;
    // 64 bits, so that a huge body cannot overflow n * 100.
    const std::int64_t n = std::int64_t{r.edges} + r.coedges + r.vertices;
    // Only deviation lowers the share; a bad entity that does not deviate still counts as good
    // here, and so does one without an attribute. With 12 edges, 24 coedges and 8 vertices, of
    // which 3 deviate, 41 of 44 are good and 4100 / 44 is cut to 93.
    const std::int64_t good = n - c.deviating_edges - c.deviating_coedges - c.deviating_vertices;
    // An empty body is reported as 100 percent, which also avoids dividing by zero. As the
    // division rounds down, 100 otherwise means that nothing deviates.
    r.percent_good = n == 0 ? 100 : static_cast<int>(good * 100 / n);
    // With 5 tangential edges, 2 of them analytic, the flag needs 3 end-to-end edges. It is also 1
    // when there are no tangential edges.
    r.tangential_all_end_to_end =
        r.tangential - r.tangential_analytic == r.tangential_boundary_end_to_end ? 1 : 0;
}

}  // namespace

void zm_analyze_geometry_for_body(BODY* body, ntq_anal_geometry_results* results) {
    geometry_counts c;
    // The aggregate gets a pointer to the local c.r, so c must be declared before the scope: it is
    // then destroyed after the pointer has been cleared.
    current_analysis_scope scope(body, &c.r);
    ENTITY_LIST vertices;
    ENTITY_LIST edges;
    ENTITY_LIST coedges;
    ENTITY_LIST faces;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    get_entities_of_type(EDGE_TYPE, body, edges);
    get_entities_of_type(COEDGE_TYPE, body, coedges);
    get_entities_of_type(FACE_TYPE, body, faces);
    c.r.vertices = vertices.count();
    c.r.edges = edges.count();
    c.r.coedges = coedges.count();
    c.r.faces = faces.count();

    count_edges(edges, c);
    count_simple(vertices, c.r.vertices_examined, c.r.bad_vertices, c.deviating_vertices);
    count_simple(coedges, c.r.coedges_examined, c.r.bad_coedges, c.deviating_coedges);
    // Runs last because the flags and the percentage are derived from the totals and the counts of
    // all three passes.
    fill_summary(c);
    // The caller's record is written only here, so an analysis that ends by an error leaves it as
    // it was. With null the counts are dropped, but the cleared computed marks remain.
    if (results != nullptr) {
        *results = c.r;
    }
}
