// Free edges that are copies of one another, moved as a whole: the faces
// they bound were moved apart, the edges themselves kept their shape.
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/entstch.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_utl_impl.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"

namespace {

// Pairs the end vertices of edges on two sides by finding edges that differ by little more than a
// shift. The constructor compares the edges of both lists, first by their ends and then by the
// shift of ends and middle, and notes the least moved copy per vertex in two maps. The lookups
// read those maps and accept a pair only when both directions agree. Edge lengths, from the stitch
// attribute where there is one, set how much the shifts may differ.
double stitch_length(EDGE* e) {
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
    return a != nullptr ? a->get_len() : zm_edge_length(e);
}

// Whether the edge has two ends of its own, both among `vertices`, and a
// curve to compare.
bool open_edge_with_ends_in(EDGE* e, const ENTITY_LIST& vertices) {
    return e != nullptr && e->start() != e->end() && vertices.contains(e->start()) &&
           vertices.contains(e->end()) && zm_get_edge_geometry(e) != nullptr;
}

bool near_within(const QOR::position& a, const QOR::position& b, double x) {
    // The test is strict: points exactly x apart fail, and with x = 0 nothing is near.
    return QOR::distance_sq(a, b) < x * x;
}

}  // namespace

bool stch_utl_detail::moved_alike(const QOR::position& s1, const QOR::position& t1,
                                  const QOR::position& m1, const QOR::position& s2,
                                  const QOR::position& t2, const QOR::position& m2, double slack) {
    const QOR::vector at_start = s2 - s1;
    const QOR::vector at_end = t2 - t1;
    // The middle tells an arc from its chord, which share their ends. Take ends (0,0,0) and
    // (10,0,0), middle (5,0,0) and slack 1, against ends (0,3,0) and (10,3.5,0): the shifts differ
    // by 0.5 and the mean shift puts the middle at (5,3.25,0). A second middle at (5,3.2,0)
    // passes, one at (5,5,0) is 1.75 off and fails.
    return slack > 0.0 && (at_start - at_end).len() <= slack &&
           (m1 + (at_start + at_end) / 2.0 - m2).len() <= slack;
}

bool stch_utl_detail::moved_as_a_whole(EDGE* e1, EDGE* e2, VERTEX* p, VERTEX* q) {
    if (p == nullptr || q == nullptr) {
        return false;
    }
    // The shorter edge sets the slack: lengths 10 and 8 give 0.8. A zero length gives no slack,
    // and moved_alike then refuses the pair.
    const double slack = std::fmin(stitch_length(e1), stitch_length(e2)) / 10.0;
    return moved_alike(e1->start_pos(), e1->end_pos(), edge_mid_pos(e1), p->position(),
                       q->position(), edge_mid_pos(e2), slack);
}

namespace stch_body_detail {

void edge_copy_matches::note(VERTEX* a, VERTEX* b, double gap) {
    const auto note_one = [gap](qstd::qor_unordered_map<VERTEX*, nearest_copy>& map, VERTEX* from,
                                VERTEX* to) {
        auto [it, added] = map.emplace(from, nearest_copy{to, gap});
        // On a tie the copy noted first stays, so the order of the edge lists can decide.
        if (!added && gap < it->second.gap) {
            it->second = nearest_copy{to, gap};
        }
    };
    note_one(a_to_b_, a, b);
    note_one(b_to_a_, b, a);
}

VERTEX* edge_copy_matches::partner_of_a(VERTEX* a) const {
    const auto found = a_to_b_.find(a);
    if (found == a_to_b_.end()) {
        return nullptr;
    }
    const auto back = b_to_a_.find(found->second.vertex);
    // There is no second choice. If a1 reaches b1 with gap 0.2 and a2 reaches b1 with gap 0.1, b1
    // leads back to a2, and a1 gets null even if it had another, farther copy.
    return back != b_to_a_.end() && back->second.vertex == a ? found->second.vertex : nullptr;
}

bool edge_copy_matches::taken_b(VERTEX* b) const {
    const auto found = b_to_a_.find(b);
    return found != b_to_a_.end() && partner_of_a(found->second.vertex) == b;
}

edge_copy_matches::edge_copy_matches(const ENTITY_LIST& edges_a, const ENTITY_LIST& vertices_a,
                                     const ENTITY_LIST& edges_b, const ENTITY_LIST& vertices_b,
                                     double x) {
    struct ends_of {
        EDGE* edge;
        QOR::position start;
        QOR::position end;
    };
    qstd::qor_vector<ends_of> theirs;
    for (int j = 0; j < edges_b.count(); ++j) {
        auto* e2 = static_cast<EDGE*>(edges_b[j]);
        if (open_edge_with_ends_in(e2, vertices_b)) {
            theirs.push_back({e2, e2->start_pos(), e2->end_pos()});
        }
    }
    if (theirs.empty()) {
        return;
    }
    for (int i = 0; i < edges_a.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges_a[i]);
        if (!open_edge_with_ends_in(e, vertices_a)) {
            continue;
        }
        const QOR::position s = e->start_pos();
        const QOR::position t = e->end_pos();
        for (const ends_of& other : theirs) {
            EDGE* e2 = other.edge;
            // Both lists may hold the same edge, which would match itself with gap 0 and beat any
            // real copy that had moved.
            if (e2 == e) {
                continue;
            }
            const bool straight = near_within(s, other.start, x) && near_within(t, other.end, x);
            const bool crossed = near_within(s, other.end, x) && near_within(t, other.start, x);
            if (straight && stch_utl_detail::moved_as_a_whole(e, e2, e2->start(), e2->end())) {
                // Both ends are noted with the larger of the two end moves, so the copy is ranked
                // as a whole and not by its luckier end.
                const double gap = std::fmax((other.start - s).len(), (other.end - t).len());
                note(e->start(), e2->start(), gap);
                note(e->end(), e2->end(), gap);
            } else if (crossed &&
                       stch_utl_detail::moved_as_a_whole(e, e2, e2->end(), e2->start())) {
                const double gap = std::fmax((other.end - s).len(), (other.start - t).len());
                note(e->start(), e2->end(), gap);
                note(e->end(), e2->start(), gap);
            }
        }
    }
}

}  // namespace stch_body_detail
