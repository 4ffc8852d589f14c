// The coedge-pair merge: its checks, the pair-only record, and the vertex
// replacement that the merge and the short-edge join use.

#include "heal/veviruza/stitch/stch_pair.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/stitch/stch_pair_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

using namespace stch_pair_detail;

namespace {

bool double_sided(FACE* face) {
    return face != nullptr && face->sides() == DOUBLE_SIDED;
}

bool has_curve(EDGE* edge) {
    CURVE* c = zm_get_edge_geometry(edge);
    return c != nullptr && c->has_equation();
}

// Whether e1 counts as shared for the orientation test: in merge mode only a
// real partner coedge makes it so, as the pair being merged was recorded on
// it.
bool first_edge_shared(EDGE* e1, int pair_only) {
    if (pair_only != 0) {
        return zm_is_edge_shared(e1) != 0;
    }
    return e1->coedge() != nullptr && e1->coedge()->partner_or_null() != nullptr;
}

// A closed edge needs the whole ellipse as its curve: an edge about to
// start and end at one vertex gets its curve unsubsetted.
void make_ellipse_whole(EDGE* edge) {
    CURVE* c = zm_get_edge_geometry(edge);
    if (c == nullptr || !is_ELLIPSE(c) || !c->has_equation() || !c->equation().subsetted()) {
        return;
    }
    ellipse whole = static_cast<const ELLIPSE*>(c)->equation();
    whole.unsubset();
    zm_set_edge_geometry(edge, new ELLIPSE(whole));
}

void move_edge_ends(EDGE* x, VERTEX* old, VERTEX* keep, bool older) {
    const int relink = older ? 1 : 0;
    if (x->start() == old) {
        if (!older && x->end() == keep) {
            make_ellipse_whole(x);
        }
        x->set_start(keep, 1, relink);
    }
    if (x->end() == old) {
        if (!older && x->start() == keep) {
            make_ellipse_whole(x);
        }
        x->set_end(keep, 1, relink);
    }
}

// Distinct coedges, each with an edge, the edges distinct and the first
// with a curve.
bool pair_can_be_merged(COEDGE* c1, COEDGE* c2) {
    if (c1 == nullptr || c2 == nullptr || c1 == c2) {
        return false;
    }
    EDGE* e1 = c1->edge();
    EDGE* e2 = c2->edge();
    // Two coedges of one edge: merging the edge into itself would lose it.
    return e1 != nullptr && e2 != nullptr && e1 != e2 && has_curve(e1);
}

// Whether c2's edge is c1's moved as a whole with c1's start at c2's end:
// the two coedges run opposite ways, whatever their nearest ends say.
bool copy_runs_opposite(COEDGE* c1, COEDGE* c2) {
    EDGE* e1 = c1->edge();
    const bool forward = c1->start() == e1->start();
    // The vertices of c2 that would stand for e1's start and end.
    VERTEX* p = forward ? c2->end() : c2->start();
    VERTEX* q = forward ? c2->start() : c2->end();
    return stch_utl_detail::moved_as_a_whole(e1, c2->edge(), p, q);
}

// Unless an edge is shared already or a face is double-sided, the coedges
// must run opposite ways. A closed second edge needs its directions found.
bool orientation_accepts(COEDGE* c1, COEDGE* c2, int pair_only,
                         closed_pair_directions& directions) {
    EDGE* e1 = c1->edge();
    EDGE* e2 = c2->edge();
    const bool check_orientation =
        !first_edge_shared(e1, pair_only) && zm_is_edge_shared(e2) == 0 &&
        !double_sided(get_face_of_coedge(c1)) && !double_sided(get_face_of_coedge(c2));
    if (c2->start() == c2->end()) {
        directions = compare_closed_pair_directions(e1, e2, c1, c2);
        return directions.found && !(check_orientation && directions.coedges_same_way);
    }
    return !(check_orientation && open_pair_runs_same_way(c1, c2));
}

}  // namespace

namespace stch_pair_detail {

bool open_pair_runs_same_way(COEDGE* c1, COEDGE* c2) {
    return coedges_run_same_way_by_ends(c1, c2) && !copy_runs_opposite(c1, c2);
}

double pair_search_reach(const ntq_stitch_options* options) {
    const double reach = options != nullptr ? 2.0 * options->current_tol : 0.0;
    return reach > QOR::get_resabs() ? reach : QOR::get_resabs();
}

bool pair_checks_accept(COEDGE* c1, COEDGE* c2, double tol, int pair_only, bool sliver_test,
                        closed_pair_directions& directions) {
    if (!pair_can_be_merged(c1, c2) || !orientation_accepts(c1, c2, pair_only, directions)) {
        return false;
    }
    if (c1->loop() == nullptr || c2->loop() == nullptr) {
        return true;
    }
    FACE* f1 = get_face_of_coedge(c1);
    if (sliver_test && c1->loop() == c2->loop() && same_loop_pair_leaves_sliver(c1, f1, tol)) {
        return false;
    }
    return zm_check_coedge_pair_geometry(c1->edge(), c2->edge(), c1, c2, f1, get_face_of_coedge(c2),
                                         tol) != 0;
}

int record_partner(EDGE* e1, EDGE* e2, const ntq_stitch_options* options) {
    // The pair search counts the pair as found once the checks pass; the
    // attribute keeps its own judgement of the match.
    if (ATTRIB_ZM_ENT_STITCH_EDGE* attrib = find_edge_stitch_attrib(e1)) {
        attrib->pair(e2, options != nullptr ? options->current_tol : 0.0);
    }
    return 1;
}

}  // namespace stch_pair_detail

void ntq_stitch_replace_vertex(VERTEX* old, VERTEX* keep, EDGE* edge, ENTITY_LIST* split_vertices) {
    if (old == keep || old == nullptr || keep == nullptr) {
        return;
    }
    const bool older = version_below(bv::v2130000);
    ENTITY_LIST around;
    zm_get_edges_around_vertex(old, around);
    if (edge != nullptr) {
        zm_drop_vertex_edges_of_group(old, edge);
    }
    merge_attrib(keep, old);
    for (int i = 0; i < around.count(); ++i) {
        auto* x = static_cast<EDGE*>(around[i]);
        if (x == nullptr || (x->start() != old && x->end() != old)) {
            continue;
        }
        // Moving an end changes the range the vertices give; a closed edge
        // would be left with none.
        const QOR::interval range = x->param_range();
        move_edge_ends(x, old, keep, older);
        if (!older) {
            x->set_param_range(range, 0);
        }
    }
    if (older) {
        for (int i = 0; EDGE* linked = old->edge(i); ++i) {
            keep->add_edge(linked);
        }
    } else {
        for (int i = 0;; ++i) {
            const half_edge h = old->get_half_edge(i);
            if (h.empty()) {
                break;
            }
            keep->add_half_edge(h);
        }
        reset_boxes(keep);
    }
    old->set_edge(nullptr);
    old->lose();
    if (split_vertices != nullptr) {
        split_vertices->remove(old);
        split_vertices->remove(keep);
    }
}

int zm_stitch_coedge_pair(COEDGE* c1, COEDGE* c2, double tol, int report,
                          ntq_stitch_options* options, int pair_only, ENTITY_LIST* faces,
                          ENTITY_LIST* split_vertices) {
    if (version_below(bv::v2210200)) {
        return zm_legacy_stitch_coedge_pair(c1, c2, tol, report, options, pair_only, faces,
                                            split_vertices);
    }
    closed_pair_directions directions;
    if (!pair_checks_accept(c1, c2, tol, pair_only, true, directions)) {
        return 0;
    }
    if (pair_only != 0) {
        if (seam_yields_to_fold(c1, c2, pair_search_reach(options))) {
            return 0;
        }
        return record_partner(c1->edge(), c2->edge(), options);
    }
    // The checks changed nothing: c2's range is still the one on its own
    // edge.
    return merge_coedge_pair(c1, c2, c2->param_range(), directions, options, split_vertices);
}
