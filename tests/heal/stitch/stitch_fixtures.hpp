#pragma once
// Two unit squares side by side in one sheet body, with geometry, whose
// edges along x = 1 coincide but are separate: the first square's edge runs
// up from (1, 0) to (1, 1), the second's down from (1, 1) to (1, 0).

#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace stitch_test {

inline BODY* make_two_squares_with_geometry() {
    return kernel_test::body_of_shell(kernel_test::build_shell(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}},
        {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED, true));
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

// The two coincident edges along x = 1.
struct coincident_pair {
    EDGE* first;
    EDGE* second;
};

inline coincident_pair coincident_edges(BODY* body) {
    return {edge_between(body, {1, 0, 0}, {1, 1, 0}, 0),
            edge_between(body, {1, 0, 0}, {1, 1, 0}, 1)};
}

}  // namespace stitch_test
