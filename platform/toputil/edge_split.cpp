/*
 * Splits edges at vertices that lie on them. A search step projects a vertex onto the edge's curve
 * and accepts it only well inside the range; the split then shortens the edge, makes a second edge
 * for the rest, and gives each coedge a matching piece in its loop or wire. Links at both affected
 * vertices are repaired last, from edge lists gathered before the change. The healing operation
 * repeats this for all edges and vertices of an entity, while the single form treats one pair.
 */
#include "platform/toputil/edge_split.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/base/tolerances.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

// The piece uses the same curve, sense and convexity as the original, and only its range differs.
// A tolerant edge yields a tolerant piece with the same tolerance.
EDGE* make_piece(EDGE* edge, VERTEX* start, VERTEX* end, const QOR::interval& range) {
    if (is_TEDGE(edge)) {
        auto* piece = new TEDGE(start, end, edge->geometry(), edge->sense(), edge->get_convexity(),
                                static_cast<TEDGE*>(edge)->get_tolerance());
        piece->set_param_range(range);
        return piece;
    }
    return new EDGE(start, end, edge->geometry(), edge->sense(), edge->get_convexity(), &range);
}

// The ring links start null; insert_beside sets them, along with the loop or wire.
COEDGE* make_coedge_piece(COEDGE* c, EDGE* piece) {
    COEDGE* made = is_TCOEDGE(c) ? new TCOEDGE(piece, c->sense(), nullptr, nullptr)
                                 : new COEDGE(piece, c->sense(), nullptr, nullptr);
    made->set_geometry(c->geometry());
    return made;
}

// Puts `piece` into c's loop or wire on the side where the new edge lies:
// after c when c runs along the edge, before it when c runs against it.
void insert_beside(COEDGE* c, COEDGE* piece) {
    // In a ring a, c, b a forward c gives a, c, piece, b and a reversed c gives a, piece, c, b. A
    // ring of c alone becomes a ring of two, since its neighbour on either side is c itself.
    if (c->sense() == FORWARD) {
        COEDGE* after = c->next();
        piece->set_previous(c);
        piece->set_next(after);
        if (after != nullptr) {
            after->set_previous(piece);
        }
        c->set_next(piece);
    } else {
        COEDGE* before = c->previous();
        piece->set_next(c);
        piece->set_previous(before);
        if (before != nullptr) {
            before->set_next(piece);
        }
        c->set_previous(piece);
    }
    if (LOOP* loop = c->loop()) {
        piece->set_loop(loop);
    } else if (WIRE* wire = c->wire()) {
        piece->set_wire(wire);
    }
}

}  // namespace

// The edge keeps its start and the lower part of the range, and the piece takes the upper part and
// the old end: range [0, 10] split at 4 gives [0, 4] and [4, 10]. The parameter is the edge's own,
// not the curve's. Answers the new piece, or null with nothing changed when no split is possible.
EDGE* split_edge_at_vertex(EDGE* edge, VERTEX* vertex, double param, int, double) {
    check_entity_usable(edge, "split_edge_at_vertex");
    check_entity_usable(vertex, "split_edge_at_vertex");
    const QOR::interval range = edge->param_range();
    // Written as a negated test so that a NaN parameter is refused as well. A parameter at either
    // limit is refused because it would leave a piece without length.
    if (range.empty() || !(param > range.low() && param < range.high()) ||
        vertex == edge->start() || vertex == edge->end()) {
        return nullptr;
    }
    VERTEX* old_end = edge->end();
    // Both lists are taken while the edge still has its old ends; after the change the old end
    // could no longer be found from it.
    ENTITY_LIST near_vertex;
    edges_ending_at_vertex(vertex, near_vertex);
    ENTITY_LIST at_old_end;
    edges_ending_at_vertex(old_end, at_old_end);

    EDGE* piece = make_piece(edge, vertex, old_end, QOR::interval(param, range.high()));
    edge->set_end(vertex);
    edge->set_param_range(QOR::interval(range.low(), param));
    // The stored bound covered the whole edge and no longer fits the shortened one.
    edge->set_bound(nullptr);

    ENTITY_LIST coedges;
    coedges_of_edge(edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        auto* c = static_cast<COEDGE*>(coedges[i]);
        COEDGE* c_piece = make_coedge_piece(c, piece);
        insert_beside(c, c_piece);
        // Attributes are told once the new coedge is in its ring, so they see it linked.
        split_attrib(c, c_piece);
    }
    split_attrib(edge, piece);

    // The old end now ends the piece; both ends of the split are relinked.
    if (old_end != nullptr) {
        old_end->delete_edge(edge);
        at_old_end.remove(edge);
        at_old_end.add(piece);
        fix_vertex_edge_links(old_end, &at_old_end);
    }
    // Edges already at the vertex stay in the list, so their groups keep a link beside the one for
    // the split edge.
    near_vertex.add(edge);
    near_vertex.add(piece);
    fix_vertex_edge_links(vertex, &near_vertex);
    reset_boxes(vertex);
    return piece;
}

namespace {

// The edge parameter of the vertex on the edge when it lies within tol of
// the edge and further than tol from both ends.
bool inner_foot(EDGE* edge, VERTEX* v, double tol, double& param) {
    if (v == edge->start() || v == edge->end()) {
        return false;
    }
    const QOR::position p = v->position();
    // A vertex this close to an end is left alone, since splitting there would cut off a piece
    // with ends no further apart than tol.
    if (QOR::distance(p, edge->start_pos()) <= tol || QOR::distance(p, edge->end_pos()) <= tol) {
        return false;
    }
    double t = 0.0;
    if (!edge->geometry()->param_of(p, t)) {
        return false;
    }
    // On a reversed edge the parameter is the negated curve parameter.
    param = edge->sense() == FORWARD ? t : -t;
    const QOR::interval range = edge->param_range();
    // A periodic curve answers the parameter in its own first period; an
    // edge's range may run past the period's end (an arc over the seam).
    const double period = edge->geometry()->equation().param_period();
    // With period 6.283, range [5, 7] and parameter 0.5, the ceiling of 4.5 / 6.283 is 1, so the
    // parameter becomes 6.783 and falls inside.
    if (period > 0.0 && param < range.low()) {
        param += period * std::ceil((range.low() - param) / period);
    }
    // The distance is measured at the final parameter, so a vertex beside the curve is refused
    // even when its foot lies in range.
    return param > range.low() && param < range.high() &&
           QOR::distance(p, edge_param_pos(edge, param)) <= tol;
}

int heal_coincidences(ENTITY* entity, double tol) {
    ENTITY_LIST vertices;
    get_vertices(entity, vertices);
    ENTITY_LIST edges;
    get_edges(entity, edges);
    int splits = 0;
    // Pieces made by a split join the list, so a second vertex on the same
    // edge finds the piece it lies on.
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        if (edge == nullptr || edge->geometry() == nullptr || !edge->geometry()->has_equation()) {
            continue;
        }
        const QOR::interval curve_range = edge->curve_param_range();
        // A cheap first filter, widened by tol so that vertices just off the curve pass. It stays
        // usable after a split, because the shortened edge lies within the old box and inner_foot
        // reads the current range.
        const QOR::box reach = edge->geometry()->make_box(&curve_range).widened(tol);
        for (int j = 0; j < vertices.count(); ++j) {
            auto* v = static_cast<VERTEX*>(vertices[j]);
            double param = 0.0;
            if (!reach.contains(v->position()) || !inner_foot(edge, v, tol, param)) {
                continue;
            }
            if (EDGE* piece = split_edge_at_vertex(edge, v, param)) {
                edges.add(piece);
                ++splits;
            }
        }
    }
    return splits;
}

}  // namespace

EDGE* vk_split_edge_at_vertex(EDGE* edge, VERTEX* vertex, ENTITY_LIST* new_edges,
                              const split_edge_options& options) {
    check_entity_usable(edge, "vk_split_edge_at_vertex");
    check_entity_usable(vertex, "vk_split_edge_at_vertex");
    // inner_foot uses the curve without checking it, so an edge without one has to be turned away
    // here.
    if (edge->geometry() == nullptr) {
        return nullptr;
    }
    double param = 0.0;
    // The edge's own tolerance decides whether the vertex lies on it; null is answered when it
    // does not, or when it is at or near an end.
    if (!inner_foot(edge, vertex, edge_tolerance(edge), param)) {
        return nullptr;
    }
    EDGE* piece = split_edge_at_vertex(edge, vertex, param, options.flag, options.pcurve_tol);
    if (piece != nullptr && new_edges != nullptr) {
        new_edges->add(piece);
    }
    return piece;
}

outcome api_heal_vertex_edge_coincidence(ENTITY* entity, double tol, double,
                                         QOR::optional<int> count, double) {
    return api_frame(bb_type::api, [&] {
        // Checked before the entity is searched for vertices and edges, and inside the frame like
        // the splits themselves.
        check_entity_usable(entity, "api_heal_vertex_edge_coincidence");
        const int splits = heal_coincidences(entity, resolve_tolerance(tol));
        if (count) {
            count.value() += splits;
        }
    });
}
