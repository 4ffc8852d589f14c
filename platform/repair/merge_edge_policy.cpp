/*
 * Decides by successive vetoes whether an edge may go: first from the edge's own state, then from
 * the faces found through its coedges.
 */
#include "platform/repair/merge_edge_policy.hpp"

#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"

merge_edge_callback::~merge_edge_callback() = default;

namespace {

// The faces of the edge's coedges.
struct edge_faces {
    bool distinct_surfaces = false;
    bool double_sided = false;
};

// The first non-null surface is the reference and later ones are compared with it by pointer, so
// equal surfaces in separate SURFACE entities count as distinct.
edge_faces faces_at(EDGE* edge) {
    ENTITY_LIST coedges;
    coedges_of_edge(edge, coedges);
    edge_faces out;
    const SURFACE* first = nullptr;
    for (int i = 0; i < coedges.count(); ++i) {
        const FACE* face = coedge_face(static_cast<COEDGE*>(coedges[i]));
        if (face == nullptr) {
            continue;
        }
        out.double_sided = out.double_sided || face->sides() == DOUBLE_SIDED;
        if (first == nullptr) {
            first = face->geometry();
        } else if (face->geometry() != first) {
            out.distinct_surfaces = true;
        }
    }
    return out;
}

}  // namespace

bool standard_merge_edge_cb::may_merge(EDGE* edge) const {
    if (edge == nullptr || edge->is_lost()) {
        return false;
    }
    if (is_TEDGE(edge) && flags_[0] == 0) {
        return false;
    }
    if (edge->has_glue() && flags_[1] == 0) {
        return false;
    }
    const edge_faces faces = faces_at(edge);
    // Each kind needs its own switch: with switches 0, 0, 1, 0, an edge at a double-sided face
    // stays even though distinct surfaces are allowed.
    return (!faces.distinct_surfaces || flags_[2] != 0) && (!faces.double_sided || flags_[3] != 0);
}
