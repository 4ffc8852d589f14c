/*
 * Walks each body's topology once and adds what it meets to one summary shared by all the bodies.
 * Edges and vertices go to helpers that also keep the largest tolerance seen. Faces are tallied
 * per body first, because whether the body is a solid or a sheet is known only when the walk is
 * done. Null list entries are passed over and do not count as bodies.
 */
#include "platform/exchange/model_summary.hpp"

#include <algorithm>

#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

bool degenerate(const EDGE* e) {
    return e->geometry() == nullptr;
}

// Coedges of the edge that lie in loops of faces (not in wires).
int face_uses(const EDGE* e) {
    // The partner chain may close into a ring or end in null, and the walk stops at either. An
    // edge without coedges gives 0, and a seam's two coedges on one face give 2.
    int uses = 0;
    const COEDGE* first = e->coedge();
    const COEDGE* c = first;
    while (c != nullptr) {
        if (c->loop() != nullptr) {
            ++uses;
        }
        c = c->partner_or_null();
        if (c == first) {
            break;
        }
    }
    return uses;
}

void count_edge(const EDGE* e, model_summary& s) {
    ++s.edges;
    if (degenerate(e)) {
        ++s.degenerate_edges;
    } else if (face_uses(e) == 1) {
        ++s.free_edges;
    }
    if (is_TEDGE(e)) {
        ++s.tolerant_edges;
        s.max_tolerance = std::max(s.max_tolerance, static_cast<const TEDGE*>(e)->get_tolerance());
    }
}

void count_vertex(const VERTEX* v, model_summary& s) {
    ++s.vertices;
    if (is_TVERTEX(v)) {
        ++s.tolerant_vertices;
        s.max_tolerance = std::max(s.max_tolerance, v->get_tolerance());
    }
}

// Counts one body in a single walk over its topology.
void count_body(ENTITY* body, model_summary& s) {
    int faces = 0;
    bool double_sided = false;
    for_each_topology(body, [&](ENTITY* x) {
        // Tolerant edges and vertices are counted under the plain edge and vertex cases; the
        // helpers tell them apart.
        switch (x->identity(1)) {
            case LUMP_TYPE:
                ++s.lumps;
                break;
            case SHELL_TYPE:
                ++s.shells;
                break;
            case FACE_TYPE:
                ++faces;
                double_sided = double_sided || static_cast<FACE*>(x)->sides() == DOUBLE_SIDED;
                break;
            case LOOP_TYPE:
                ++s.loops;
                break;
            case COEDGE_TYPE:
                ++s.coedges;
                break;
            case EDGE_TYPE:
                count_edge(static_cast<EDGE*>(x), s);
                break;
            case VERTEX_TYPE:
                count_vertex(static_cast<VERTEX*>(x), s);
                break;
            default:
                break;
        }
        return true;
    });
    s.faces += faces;
    // One double-sided face among six makes the whole body a sheet.
    if (faces > 0) {
        ++(double_sided ? s.sheets : s.solids);
    }
}

}  // namespace

model_summary summarize_bodies(const ENTITY_LIST& bodies) {
    model_summary s;
    for (int i = 0; i < bodies.count(); ++i) {
        if (ENTITY* body = bodies[i]) {
            ++s.bodies;
            count_body(body, s);
        }
    }
    return s;
}
