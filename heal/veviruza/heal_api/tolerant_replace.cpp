/*
 * Turns tolerant edges and vertices of a body back into exact ones, edges first and vertices
 * second. An edge qualifies by being unshared, a vertex by having at least one unshared edge
 * around it. The behaviour version decides whether that test applies at all and whether parameter
 * ranges are carried over.
 */
#include "heal/veviruza/heal_api/tolerant_replace.hpp"

#include "heal/veviruza/stitch/stch_utl.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

bool has_unshared_edge(VERTEX* vertex) {
    ENTITY_LIST edges;
    get_edges(vertex, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e != nullptr && zm_is_edge_shared(e) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void zm_replace_unshared_tolerant_ents(BODY* body) {
    if (body == nullptr) {
        return;
    }
    // Below v2140000 the sharing test is skipped, so tolerant entities that are already joined are
    // replaced too; from v2130000 on the new edge is given the old range.
    const bool every_one = version_below(bv::v2140000);
    const bool keep_range = !version_below(bv::v2130000);
    ENTITY_LIST edges;
    get_edges(body, edges);
    for (int i = 0; i < edges.count(); ++i) {
        ENTITY* e = edges[i];
        if (!is_TEDGE(e) || (!every_one && zm_is_edge_shared(static_cast<EDGE*>(e)) != 0)) {
            continue;
        }
        auto* tedge = static_cast<TEDGE*>(e);
        // Read before the replacement, while tedge is still the edge in the body.
        const QOR::interval range = tedge->param_range();
        EDGE* exact = nullptr;
        replace_tedge_with_edge(tedge, exact, 0, 0);
        if (exact != nullptr && keep_range) {
            exact->set_param_range(range, 0);
        }
    }
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        ENTITY* v = vertices[i];
        if (!is_TVERTEX(v) || (!every_one && !has_unshared_edge(static_cast<VERTEX*>(v)))) {
            continue;
        }
        VERTEX* exact = nullptr;
        replace_tvertex_with_vertex(static_cast<TVERTEX*>(v), exact, 0);
    }
}
