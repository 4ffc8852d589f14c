#pragma once
// Two unit squares side by side in one sheet body, with geometry, whose
// edges along x = 1 coincide but are separate: the first square's edge runs
// up from (1, 0) to (1, 1), the second's down from (1, 1) to (1, 0). With a
// gap, the second square is moved that far along x.

#include <vector>

#include "heal/veviruza/attrib/entstch.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace stitch_test {

// Two unit squares side by side, `gap` apart; `skew` moves the second
// square's top left corner to the right, so that its edge facing the first
// square leans away from it.
inline BODY* make_two_squares_with_geometry(double gap = 0.0, double skew = 0.0) {
    const double x = 1.0 + gap;
    return kernel_test::body_of_shell(kernel_test::build_shell({{0, 0, 0},
                                                                {1, 0, 0},
                                                                {1, 1, 0},
                                                                {0, 1, 0},
                                                                {x, 0, 0},
                                                                {x + 1, 0, 0},
                                                                {x + 1, 1, 0},
                                                                {x + skew, 1, 0}},
                                                               {{0, 1, 2, 3}, {4, 5, 6, 7}}, false,
                                                               DOUBLE_SIDED, true));
}

// The free edge whose end points are a and b (either way round).
inline EDGE* edge_between(BODY* body, const QOR::position& a, const QOR::position& b,
                          int skip = 0) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const bool forward = (e->start_pos() - a).len() < 1e-9 && (e->end_pos() - b).len() < 1e-9;
        const bool backward = (e->start_pos() - b).len() < 1e-9 && (e->end_pos() - a).len() < 1e-9;
        if ((forward || backward) && skip-- == 0) {
            return e;
        }
    }
    return nullptr;
}

// The vertex of the body at p.
inline VERTEX* vertex_at(ENTITY* body, const QOR::position& p) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if ((v->position() - p).len() < 1e-9) {
            return v;
        }
    }
    return nullptr;
}

// The two edges along x = 1 (and x = 1 + gap).
struct coincident_pair {
    EDGE* first;
    EDGE* second;
};

inline coincident_pair coincident_edges(BODY* body, double gap = 0.0) {
    if (gap == 0.0) {
        return {edge_between(body, {1, 0, 0}, {1, 1, 0}, 0),
                edge_between(body, {1, 0, 0}, {1, 1, 0}, 1)};
    }
    return {edge_between(body, {1, 0, 0}, {1, 1, 0}),
            edge_between(body, {1 + gap, 0, 0}, {1 + gap, 1, 0})};
}

// A horizontal unit square with its edge along x = 1 running up, and a
// vertical unit square standing on the line x = 1 + gap, z = 0, whose edge
// there runs down (a seam) or up (the same way as the first).
inline BODY* make_fold(double gap, bool same_way, face_sides sides) {
    const double x = 1.0 + gap;
    std::vector<kernel_test::polygon> faces = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    if (same_way) {
        faces[1] = {5, 4, 7, 6};
    }
    return kernel_test::body_of_shell(kernel_test::build_shell(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {x, 1, 0}, {x, 0, 0}, {x, 0, 1}, {x, 1, 1}},
        faces, false, sides, true));
}

struct fold_pair {
    COEDGE* c1;
    COEDGE* c2;
};

// The coedges of the two edges along x = 1 (and x = 1 + gap) at z = 0.
inline fold_pair fold_coedges(BODY* body, double gap) {
    EDGE* a = edge_between(body, {1, 0, 0}, {1, 1, 0});
    EDGE* b = edge_between(body, {1 + gap, 0, 0}, {1 + gap, 1, 0}, gap == 0.0 ? 1 : 0);
    return {a->coedge(), b->coedge()};
}

// The edge's stitch attribute, attached when it has none.
inline ATTRIB_ZM_ENT_STITCH_EDGE* stitch_attrib(EDGE* edge) {
    ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(edge);
    return a != nullptr ? a : new ATTRIB_ZM_ENT_STITCH_EDGE(edge);
}

// Records a stitch pair the way the pair search does, without changing
// topology.
inline void record_pair(EDGE* a, EDGE* b) {
    stitch_attrib(b);
    stitch_attrib(a)->set_partner_edge(b);
}

// Records as stitch partners every two free edges of the entity whose end
// points agree (either way round), but for the one pair `left` between the
// points given there; answers the number of pairs recorded.
struct unpaired_span {
    QOR::position a;
    QOR::position b;
};

inline int pair_coincident_edges(ENTITY* entity, const unpaired_span* left = nullptr) {
    auto near = [](const QOR::position& p, const QOR::position& q) { return (p - q).len() < 1e-9; };
    auto same_ends = [&](EDGE* e, const QOR::position& a, const QOR::position& b) {
        return (near(e->start_pos(), a) && near(e->end_pos(), b)) ||
               (near(e->start_pos(), b) && near(e->end_pos(), a));
    };
    auto is_free = [](EDGE* e) {
        const ATTRIB_ZM_ENT_STITCH_EDGE* a = find_edge_stitch_attrib(e);
        return e->coedge() != nullptr && e->coedge()->partner_or_null() == nullptr &&
               (a == nullptr || a->partner_edge() == nullptr);
    };
    ENTITY_LIST edges;
    get_edges(entity, edges);
    int pairs = 0;
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        for (int j = i + 1; j < edges.count() && is_free(e); ++j) {
            auto* f = static_cast<EDGE*>(edges[j]);
            if (!is_free(f) || !same_ends(f, e->start_pos(), e->end_pos()) ||
                (left != nullptr && same_ends(e, left->a, left->b))) {
                continue;
            }
            record_pair(e, f);
            ++pairs;
        }
    }
    return pairs;
}

}  // namespace stitch_test
