#include "platform/boolean/face_merge.hpp"

#include <unordered_map>
#include <utility>

#include "platform/base/tolerances.hpp"
#include "platform/boolean/same_surfaces.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/merge_edge_policy.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"
#include "platform/toputil/not_performed.hpp"

namespace {

// Calls visit on every coedge of the face's loops.
template <class Visit>
void for_each_face_coedge(FACE* face, Visit&& visit) {
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        COEDGE* c = l->start();
        while (c != nullptr) {
            visit(c);
            c = c->next();
            if (c == l->start()) {
                break;
            }
        }
    }
}

// What becomes of the pcurves of a face merged into a face on another
// SURFACE entity, whose parameters they do not share: they go where a plane
// needs none (pcurve_can_be_dropped); anywhere else the merge is refused.
enum class pcurve_fate { none_carried, dropped, refused };

pcurve_fate fate_of_pcurves(FACE* gone) {
    bool carried = false;
    bool refused = false;
    for_each_face_coedge(gone, [&](COEDGE* c) {
        if (coedge_has_own_geometry(c)) {
            carried = true;
            refused = refused || !pcurve_can_be_dropped(c);
        }
    });
    if (!carried) {
        return pcurve_fate::none_carried;
    }
    return refused ? pcurve_fate::refused : pcurve_fate::dropped;
}

bool on_one_surface(FACE* a, FACE* b, double tol) {
    const SURFACE* sa = a->geometry();
    const SURFACE* sb = b->geometry();
    if (sa == nullptr || sb == nullptr || !sa->has_equation() || !sb->has_equation()) {
        return false;
    }
    if (sa == sb) {
        return a->sense() == b->sense();
    }
    return same_surfaces(sa->equation(), a->sense() == REVERSED, sb->equation(),
                         b->sense() == REVERSED, tol);
}

bool alone_in_ring(const COEDGE* c) {
    return c->next() == nullptr || c->next() == c;
}

// An edge whose two coedges run opposite ways on two faces of one shell
// that lie on one surface, with the same sides; the policy has the last
// word.
bool between_mergeable_faces(EDGE* edge, const merge_edge_callback* policy, double tol) {
    if (edge->coedge_count() != 2) {
        return false;
    }
    COEDGE* c1 = edge->coedge();
    COEDGE* c2 = c1->partner_or_null();
    FACE* f1 = coedge_face(c1);
    FACE* f2 = coedge_face(c2);
    if (f1 == nullptr || f2 == nullptr || f1 == f2 || c1->sense() == c2->sense() ||
        get_owner_shell(f1) != get_owner_shell(f2) || f1->sides() != f2->sides() ||
        alone_in_ring(c1) || alone_in_ring(c2) || !on_one_surface(f1, f2, tol)) {
        return false;
    }
    return policy == nullptr || policy->may_merge(edge);
}

void append_loop(LOOP* loop, FACE* face) {
    link_out_loop(loop);
    loop->set_next(nullptr);
    LOOP* last = face->loop();
    while (last != nullptr && last->next() != nullptr) {
        last = last->next();
    }
    if (last == nullptr) {
        face->set_loop(loop);
    } else {
        last->set_next(loop);
    }
    loop->set_face(face);
}

// The edges at the edge's two ends, found while the rings are whole.
ENTITY_LIST edges_at_ends(EDGE* edge) {
    ENTITY_LIST at_ends;
    edges_ending_at_vertex(edge->start(), at_ends);
    edges_ending_at_vertex(edge->end(), at_ends);
    at_ends.remove(edge);
    return at_ends;
}

// The edge, out of every ring already, goes with its coedges; each of its
// vertices keeps one link per edge group among the edges still there
// (`at_ends`, found before the rings changed), or goes when none is left.
void lose_edge(EDGE* edge, const ENTITY_LIST& at_ends) {
    ENTITY_LIST coedges;
    coedges_of_edge(edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        coedges[i]->lose();
    }
    edge->set_coedge(nullptr);
    for (VERTEX* v : {edge->start(), edge->end()}) {
        if (v == nullptr || v->is_lost()) {
            continue;
        }
        v->delete_edge(edge);
        ENTITY_LIST left;
        edges_ending_at_vertex(v, left, &at_ends);
        left.remove(edge);
        if (left.iteration_count() == 0) {
            v->lose();
        } else {
            fix_vertex_edge_links(v, &left);
        }
    }
    edge->lose();
}

// The number of coedges in each loop met so far, kept up to date through
// the merges, so that the larger ring always stays and only the smaller one
// is walked.
using ring_sizes = std::unordered_map<const LOOP*, int>;

int ring_size(ring_sizes& sizes, LOOP* loop) {
    const auto [at, fresh] = sizes.emplace(loop, 0);
    if (fresh) {
        at->second = loop->coedge_count();
    }
    return at->second;
}

// Joins the face of one coedge of the edge into the face of the other: the
// two loops through the edge become one (the larger ring stays), the other
// face's other loops move over, and the edge, its coedges, the other loop
// and the other face go. Refused (false, nothing changed) when the faces
// lie on distinct surface entities and the face that would go carries
// pcurves it cannot drop (fate_of_pcurves).
bool merge_across(EDGE* edge, ring_sizes& sizes) {
    COEDGE* c1 = edge->coedge();
    COEDGE* c2 = c1->partner_or_null();
    if (ring_size(sizes, c1->loop()) < ring_size(sizes, c2->loop())) {
        std::swap(c1, c2);
    }
    LOOP* keep_loop = c1->loop();
    LOOP* lose_loop = c2->loop();
    FACE* keep = keep_loop->face();
    FACE* gone = lose_loop->face();
    if (keep->geometry() != gone->geometry()) {
        const pcurve_fate fate = fate_of_pcurves(gone);
        if (fate == pcurve_fate::refused) {
            return false;
        }
        if (fate == pcurve_fate::dropped) {
            for_each_face_coedge(gone, [](COEDGE* c) { c->set_geometry(nullptr); });
        }
    }
    sizes[keep_loop] += ring_size(sizes, lose_loop) - 2;
    const ENTITY_LIST at_ends = edges_at_ends(edge);

    ENTITY_LIST moved;
    for (COEDGE* c = c2->next(); c != c2; c = c->next()) {
        moved.add(c);
    }
    COEDGE* p1 = c1->previous();
    COEDGE* n1 = c1->next();
    COEDGE* p2 = c2->previous();
    COEDGE* n2 = c2->next();
    p1->set_next(n2);
    n2->set_previous(p1);
    p2->set_next(n1);
    n1->set_previous(p2);
    for (int i = 0; i < moved.count(); ++i) {
        static_cast<COEDGE*>(moved[i])->set_loop(keep_loop);
    }
    if (keep_loop->start() == c1) {
        keep_loop->set_start(n1);
    }
    for (COEDGE* c : {c1, c2}) {
        c->set_next(nullptr);
        c->set_previous(nullptr);
    }
    lose_loop->set_start(nullptr);
    while (LOOP* other = gone->loop() == lose_loop ? lose_loop->next() : gone->loop()) {
        append_loop(other, keep);
    }
    merge_attrib(keep_loop, lose_loop);
    merge_attrib(keep, gone);
    link_out_loop(lose_loop);
    lose_loop->lose();
    link_out_face(gone);
    gone->lose();
    lose_edge(edge, at_ends);
    keep_loop->set_bound(nullptr);
    keep->set_bound(nullptr);
    if (SHELL* shell = get_owner_shell(keep)) {
        shell->set_bound(nullptr);
    }
    return true;
}

// An edge that runs into a face and straight back (one coedge followed by
// its partner in one loop) is left over where two merged faces shared a
// chain of edges; it goes, with its tip vertex.
bool is_spur(const EDGE* edge) {
    if (edge->coedge_count() != 2) {
        return false;
    }
    const COEDGE* c = edge->coedge();
    const COEDGE* p = c->partner_or_null();
    return p != nullptr && c->loop() != nullptr && c->loop() == p->loop() &&
           (c->next() == p || p->next() == c);
}

void remove_one_spur(EDGE* edge, ring_sizes& sizes) {
    if (auto at = sizes.find(edge->coedge()->loop()); at != sizes.end()) {
        at->second -= 2;
    }
    const ENTITY_LIST at_ends = edges_at_ends(edge);
    ENTITY_LIST coedges;
    coedges_of_edge(edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        if (LOOP* emptied = unlink_coedge_from_ring(static_cast<COEDGE*>(coedges[i]))) {
            link_out_loop(emptied);
            emptied->lose();
        }
    }
    lose_edge(edge, at_ends);
}

// Removes the spur and then each spur its removal uncovers among the
// candidates (the coedges on either side of the spur's base become
// neighbours), so that a slit left by many merges goes in one walk.
void remove_spur(EDGE* edge, const ENTITY_LIST& candidates, ring_sizes& sizes) {
    while (edge != nullptr) {
        // The coedge before the one that runs out to the tip.
        COEDGE* c = edge->coedge();
        COEDGE* before = c->next() == c->partner_or_null() ? c->previous() : nullptr;
        if (before == nullptr && c->partner_or_null() != nullptr) {
            before = c->partner_or_null()->previous();
        }
        remove_one_spur(edge, sizes);
        edge = nullptr;
        if (before != nullptr && !before->is_lost() && candidates.contains(before->edge()) &&
            is_spur(before->edge())) {
            edge = before->edge();
        }
    }
}

int merge_faces_of(BODY* body, const merge_edge_callback* policy) {
    const double tol = QOR::get_resabs();
    ENTITY_LIST edges;
    get_edges(body, edges);
    ENTITY_LIST candidates;
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        if (between_mergeable_faces(edge, policy, tol)) {
            candidates.add(edge);
        }
    }
    // Each merge can leave a spur at the next shared edge, so the list is
    // walked until nothing changes.
    int merged = 0;
    ring_sizes sizes;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < candidates.count(); ++i) {
            auto* edge = static_cast<EDGE*>(candidates[i]);
            if (edge == nullptr || edge->is_lost()) {
                continue;
            }
            if (is_spur(edge)) {
                remove_spur(edge, candidates, sizes);
                changed = true;
            } else if (between_mergeable_faces(edge, nullptr, tol)) {
                if (merge_across(edge, sizes)) {
                    ++merged;
                    changed = true;
                }
            }
        }
    }
    return merged;
}

}  // namespace

outcome api_merge_faces(BODY* body, QOR::optional<int> count, merge_edge_callback* policy, int,
                        double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(body, "api_merge_faces");
        if (!is_BODY(body)) {
            raise_bad_entity("api_merge_faces", "a body");
        }
        const int merged = merge_faces_of(body, policy);
        if (count) {
            count.value() += merged;
        }
    });
}

outcome api_split_edges_at_poles(ENTITY* entity, double) {
    return entity_not_performed(entity, "api_split_edges_at_poles",
                                "splitting edges at surface poles is not built");
}
