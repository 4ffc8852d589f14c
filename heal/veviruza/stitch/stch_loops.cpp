// Lumps that intersect, non-manifold vertices, and small loops of free
// edges collapsed after stitching.
#include "heal/veviruza/stitch/stch_utl.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/box.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/boolean/same_surfaces.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/intersect/checks.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/lumps_shells.hpp"

using namespace stch_utl_detail;

// -------- lumps that intersect, non-manifold vertices --------

int lump_lump_intersection_check(BODY* body, FACE*& f1, FACE*& f2) {
    // Compares the faces of every two different lumps. The search does not stop at a hit, so f1
    // and f2 end up as the last intersecting pair found.
    int intersect = 0;
    const outcome result = api_frame(bb_type::api, [&] {
        qstd::qor_vector<ENTITY_LIST> lump_faces;
        for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
            lump_faces.emplace_back();
            get_faces(l, lump_faces.back());
        }
        for (std::size_t i = 0; i < lump_faces.size(); ++i) {
            // Starting at i + 1 takes each pair of lumps once: three lumps give (0,1), (0,2) and
            // (1,2). A body with fewer than two lumps has no pairs and answers 0.
            for (std::size_t j = i + 1; j < lump_faces.size(); ++j) {
                for (int a = 0; a < lump_faces[i].count(); ++a) {
                    for (int b = 0; b < lump_faces[j].count(); ++b) {
                        auto* fa = static_cast<FACE*>(lump_faces[i][a]);
                        auto* fb = static_cast<FACE*>(lump_faces[j][b]);
                        BODY* cut = nullptr;
                        check_outcome(api_fafa_int(fa, fb, cut));
                        if (cut != nullptr) {
                            f1 = fa;
                            f2 = fb;
                            intersect = 1;
                            // The intersection body serves as a yes or no and is deleted at once,
                            // or one would be left behind per hit.
                            api_del_entity(cut);
                        }
                    }
                }
            }
        }
    });
    // A failed check counts as an intersection. The caller can then see 1 with f1 and f2 never
    // set.
    return result.ok() ? intersect : 1;
}

namespace {

// Whether an edge of one of the faces is shared by two or more faces.
bool any_face_has_shared_edge(const ENTITY_LIST& faces) {
    for (int i = 0; i < faces.count(); ++i) {
        ENTITY_LIST edges;
        get_edges(faces[i], edges);
        for (int j = 0; j < edges.count(); ++j) {
            if (has_raw_partner(static_cast<EDGE*>(edges[j])->coedge())) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Candidates are chosen in a first pass and split in a second, so that the choice is made on the
// topology as it was before any vertex was split. Answers 1 when a split made something new.
int zm_unzip_nonmanifold_vertices(BODY* body) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    ENTITY_LIST candidates;
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (!is_nonmanifold(v)) {
            continue;
        }
        ENTITY_LIST edges;
        get_edges(v, edges);
        bool free_edge = false;
        bool nonmanifold = false;
        for (int j = 0; j < edges.count(); ++j) {
            auto* e = static_cast<EDGE*>(edges[j]);
            const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
            const bool unpaired = a == nullptr || a->is_paired() == 0;
            // An edge already paired by the stitch does not count as free, even while it has no
            // partner coedge yet.
            free_edge = free_edge || (unpaired && !has_raw_partner(e->coedge()));
            nonmanifold = nonmanifold || nonmanifold_edge(e);
        }
        ENTITY_LIST faces;
        get_faces(v, faces);
        // The older rule looks at every edge of the faces around the vertex, including those that
        // do not touch it, and one shared edge rules the vertex out. The newer rule looks at the
        // edges at the vertex itself: one must be free and none non-manifold.
        const bool candidate = version_below(bv::v2170000)
                                   ? faces.count() > 1 && !any_face_has_shared_edge(faces)
                                   : free_edge && !nonmanifold && faces.count() > 1;
        if (candidate) {
            candidates.add(v);
        }
    }
    ENTITY_LIST made;
    for (int i = 0; i < candidates.count(); ++i) {
        unzip_nonmanifold_vertex(static_cast<VERTEX*>(candidates[i]), made);
    }
    if (made.count() == 0) {
        return 0;
    }
    // Faces that met only at a split vertex are no longer connected. Shells are separated before
    // lumps because lumps are made up of shells.
    topt_separate_body_shells(body);
    topt_separate_body_lumps(body, 0, nullptr);
    return 1;
}

// -------- collapsing small loops of free edges --------

namespace {

// A closed edge whose pcurve runs once round a closed direction of its
// surface bounds a seam-like loop that must stay.
bool goes_round_its_surface(EDGE* e) {
    COEDGE* c = e->coedge();
    PCURVE* p = c == nullptr ? nullptr : zm_get_coedge_geometry(c);
    CURVE* k = zm_get_edge_geometry(e);
    FACE* face = get_face_of_coedge(c);
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    // Without a pcurve, a closed curve or a surface the question cannot be settled, and the answer
    // false leaves the edge open to collapse.
    if (p == nullptr || !p->has_equation() || k == nullptr || !k->has_equation() ||
        !k->equation().closed() || s == nullptr || !s->has_equation()) {
        return false;
    }
    // The pcurve runs in the coedge's parameters.
    const QOR::interval range = c->param_range();
    const QOR::par_box extent = p->equation().bound(&range);
    const surface& sf = s->equation();
    const double resmch = QOR::get_resmch();
    // On a cylinder closed in u with a range of 2 pi, a rim circle's pcurve spans the full 2 pi
    // and the edge stays. A small hole spanning 0.3 does not reach that and may go.
    return (sf.closed_u() && extent.u_range().length() >= sf.param_range_u().length() - resmch) ||
           (sf.closed_v() && extent.v_range().length() >= sf.param_range_v().length() - resmch);
}

// The next free edge along the loop from x: across shared edges to their
// partners until an unshared one.
EDGE* next_free_edge(EDGE* x) {
    // The coedge after x starts at x's far vertex. Its partner runs the other way and ends there,
    // so the partner's next starts there again: the walk turns about that one vertex, face by
    // face. The guard bounds it on rings that never reach a free edge.
    COEDGE* c = x->coedge() == nullptr ? nullptr : x->coedge()->next();
    for (int guard = 0; c != nullptr && zm_is_edge_shared(c->edge()) != 0 && guard < 1000;
         ++guard) {
        COEDGE* partner = zm_get_partner_coedge(c);
        if (partner == nullptr || partner == c) {
            return nullptr;
        }
        c = partner->next();
    }
    return c == nullptr ? nullptr : c->edge();
}

// The coedges of the edge's partner ring.
qstd::qor_vector<COEDGE*> ring_of(EDGE* x) {
    qstd::qor_vector<COEDGE*> ring;
    COEDGE* first = x->coedge();
    for (COEDGE* c = first; c != nullptr;) {
        ring.push_back(c);
        COEDGE* next = c->partner_or_null();
        if (next == nullptr || next == first) {
            break;
        }
        c = next;
    }
    return ring;
}

// Takes the coedge of chain edge x out of its loop; its attributes go to a
// neighbour. The neighbours' edges at the joint are linked to the vertex
// kept, and to a collected vertex that is going, so that its edges are all
// found when they move to the vertex kept.
void unlink_coedge(COEDGE* c, EDGE* x, const ENTITY_LIST& chain, const ENTITY_LIST& collected,
                   VERTEX* keep) {
    COEDGE* previous = c->previous();
    COEDGE* next = c->next();
    const bool alone = previous == nullptr || previous == c;
    // The previous coedge inherits the attributes; the next one steps in when there is no
    // previous. A coedge alone in its loop has no heir.
    COEDGE* heir = !alone ? previous : (next != nullptr && next != c ? next : nullptr);
    LOOP* loop = c->loop();
    if (heir != nullptr) {
        merge_attrib(heir, c);
    }
    if (loop != nullptr && loop->start() == c) {
        loop->set_start(alone ? nullptr : next);
    }
    if (!alone) {
        previous->set_next(next);
        next->set_previous(previous);
        auto link_at_joint = [&](COEDGE* n, VERTEX* joint) {
            EDGE* ne = n->edge();
            if (ne == nullptr) {
                return;
            }
            // The vertex that is going may know its edges only through x, whose link is deleted
            // soon after. The neighbour's edge takes over as the way in, or the later get_edges on
            // that vertex could miss edges and leave them ending at a lost vertex.
            if (joint != keep && collected.contains(joint) && joint->edge_linked(x)) {
                joint->add_edge(ne);
            }
            // Neighbours that belong to the chain are about to be lost themselves and must not be
            // linked to the vertex kept.
            if (!chain.contains(ne)) {
                keep->add_edge(ne);
            }
        };
        link_at_joint(previous, previous->end());
        link_at_joint(next, next->start());
    }
    // The loop has lost its last coedge and goes too. The coedge itself is lost last, since its
    // links were needed until here.
    if (alone && loop != nullptr) {
        remove_loop(loop);
    }
    c->lose();
}

}  // namespace

// Follows a chain from each remaining candidate edge and, if every edge in it is short enough,
// shrinks the chain to one vertex. Surviving edges move to that vertex. Answers 1 when at least
// one chain collapsed, and 0 when the body has no aggregate.
int zm_coalesce_unshared_loops(BODY* body, ntq_stitch_results* results) {
    // Reset before the early return, so a body without an aggregate does not report an old count.
    if (results != nullptr) {
        results->coalesced_edges = 0;
    }
    ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body);
    if (aggregate == nullptr) {
        return 0;
    }
    ENTITY_LIST candidates;
    aggregate->valid_unshared_edges(candidates);
    const double tol = aggregate->max_tol();
    const bool newer = !version_below(bv::v2140000);
    int collapsed = 0;
    for (int i = 0; i < candidates.count(); ++i) {
        auto* e = static_cast<EDGE*>(candidates[i]);
        if (e == nullptr || zm_get_edge_geometry(e) == nullptr ||
            (newer && (e->coedge() == nullptr || e->coedge()->loop() == nullptr))) {
            continue;
        }
        if (newer && goes_round_its_surface(e)) {
            continue;
        }
        // The chain of free edges through e, and the largest gap around it.
        ENTITY_LIST chain;
        // The start value also serves as a refusal: if no edge around a longer chain has a gap on
        // record, any length exceeds -1 and the chain stays.
        double gap = -1.0;
        for (EDGE* x = e; x != nullptr;) {
            chain.add(x);
            ENTITY_LIST around;
            zm_get_edges_around_vertex(x->start(), around);
            zm_get_edges_around_vertex(x->end(), around);
            for (int j = 0; j < around.count(); ++j) {
                if (ATTRIB_ZM_ENT* a = aggregate->get_attrib(around[j])) {
                    gap = std::max(gap, static_cast<ATTRIB_ZM_ENT_STITCH_EDGE*>(a)->gap_size());
                }
            }
            // The chain ends at a closed edge, where no free edge follows, or on meeting an edge
            // it already holds.
            if (x->start() == x->end()) {
                break;
            }
            EDGE* next = next_free_edge(x);
            if (next == nullptr || next == e || chain.contains(next)) {
                break;
            }
            x = next;
        }
        // A chain of one edge ignores the recorded gaps and uses 0.1. With a tolerance of 0.02, an
        // edge of length 0.05 then collapses under the older rule but stays under the newer one,
        // which caps the limit at 0.02.
        if (chain.count() == 1) {
            gap = 0.1;
        }
        if (newer) {
            gap = std::min(gap, tol);
        }
        bool too_long = false;
        for (int j = 0; j < chain.count() && !too_long; ++j) {
            // Edges are judged singly, not by their sum: three edges of 0.01 collapse at a gap of
            // 0.02, although the chain measures 0.03.
            too_long = zm_edge_length(static_cast<EDGE*>(chain[j])) > gap;
        }
        ENTITY_LIST collected;
        for (int j = 0; j < chain.count(); ++j) {
            auto* x = static_cast<EDGE*>(chain[j]);
            // The edges are struck off before the length test takes effect, so a chain found too
            // long is not tried again from another of its edges.
            candidates.remove(x);
            collected.add(x->start());
            collected.add(x->end());
        }
        if (too_long) {
            continue;
        }
        // This is the start vertex of the edge the chain began with, as its ends were collected
        // first.
        auto* keep = static_cast<VERTEX*>(collected[0]);
        for (int j = 0; j < chain.count(); ++j) {
            auto* x = static_cast<EDGE*>(chain[j]);
            for (COEDGE* c : ring_of(x)) {
                unlink_coedge(c, x, chain, collected, keep);
            }
            x->start()->delete_edge(x);
            x->end()->delete_edge(x);
            if (ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(x)) {
                // The partner's attribute still names x and would point at a lost edge.
                if (ATTRIB_ZM_ENT_STITCH_EDGE* p = find_edge_stitch_attrib(a->partner_edge())) {
                    p->set_partner_edge(nullptr);
                }
            }
            if (results != nullptr) {
                ++results->coalesced_edges;
            }
            x->lose();
        }
        for (int j = 1; j < collected.count(); ++j) {
            auto* w = static_cast<VERTEX*>(collected[j]);
            if (w == keep) {
                continue;
            }
            ENTITY_LIST edges;
            get_edges(w, edges);
            for (int k = 0; k < edges.count(); ++k) {
                auto* edge = static_cast<EDGE*>(edges[k]);
                // Both ends are tested separately, because an edge may start and end at the vertex
                // that is going.
                if (edge->start() == w) {
                    edge->set_start(keep);
                }
                if (edge->end() == w) {
                    edge->set_end(keep);
                }
                keep->add_edge(edge);
            }
            w->lose();
        }
        // When the chain was all that hung on these vertices, the vertex kept has no edge left and
        // goes as well.
        if (!version_below(bv::v2150000) && keep->count_edges() == 0) {
            keep->lose();
        }
        collapsed = 1;
    }
    return collapsed;
}
