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

void count_edges(const ENTITY_LIST& edges, model_summary& s) {
    for (int i = 0; i < edges.count(); ++i) {
        const auto* e = static_cast<const EDGE*>(edges[i]);
        ++s.edges;
        if (degenerate(e)) {
            ++s.degenerate_edges;
        } else if (face_uses(e) == 1) {
            ++s.free_edges;
        }
        if (is_TEDGE(e)) {
            ++s.tolerant_edges;
            s.max_tolerance =
                std::max(s.max_tolerance, static_cast<const TEDGE*>(e)->get_tolerance());
        }
    }
}

void count_vertices(const ENTITY_LIST& vertices, model_summary& s) {
    for (int i = 0; i < vertices.count(); ++i) {
        const auto* v = static_cast<const VERTEX*>(vertices[i]);
        ++s.vertices;
        if (is_TVERTEX(v)) {
            ++s.tolerant_vertices;
            s.max_tolerance = std::max(s.max_tolerance, v->get_tolerance());
        }
    }
}

void count_body_kind(const ENTITY_LIST& faces, model_summary& s) {
    if (faces.count() == 0) {
        return;
    }
    for (int i = 0; i < faces.count(); ++i) {
        if (static_cast<const FACE*>(faces[i])->sides() == DOUBLE_SIDED) {
            ++s.sheets;
            return;
        }
    }
    ++s.solids;
}

}  // namespace

model_summary summarize_bodies(const ENTITY_LIST& bodies) {
    model_summary s;
    for (int i = 0; i < bodies.count(); ++i) {
        ENTITY* body = bodies[i];
        if (body == nullptr) {
            continue;
        }
        ++s.bodies;
        ENTITY_LIST lumps, shells, faces, loops, coedges, edges, vertices;
        get_lumps(body, lumps);
        get_shells(body, shells);
        get_faces(body, faces);
        get_loops(body, loops);
        get_coedges(body, coedges);
        get_edges(body, edges);
        get_vertices(body, vertices);
        s.lumps += lumps.count();
        s.shells += shells.count();
        s.faces += faces.count();
        s.loops += loops.count();
        s.coedges += coedges.count();
        count_edges(edges, s);
        count_vertices(vertices, s);
        count_body_kind(faces, s);
    }
    return s;
}
