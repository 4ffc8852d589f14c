/*
 * Implements the tolerant edge, coedge and vertex, and swaps exact entities for tolerant ones and
 * back. A replacement creates the new entity with the old one's geometry, then take_over_edge or
 * take_over_vertex redirects the links, moves the attributes and finally loses the old entity.
 * After that, callers must use just the new pointer. A negative tolerance given at construction
 * sets the update mark, which set_tolerance clears.
 */
#include "platform/kernel/tolerant_topology.hpp"

#include <algorithm>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_query.hpp"

ENTITY_DEFINE(TEDGE, EDGE, TEDGE_TYPE, 2, "tedge")
ENTITY_DEFINE(TCOEDGE, COEDGE, TCOEDGE_TYPE, 2, "tcoedge")
ENTITY_DEFINE(TVERTEX, VERTEX, TVERTEX_TYPE, 2, "tvertex")

// -------- TEDGE --------

TEDGE::TEDGE(VERTEX* start, VERTEX* end, CURVE* curve, sense_type sense, EDGE_cvty convexity,
             double tolerance)
    : EDGE(start, end, curve, sense, convexity), tolerance_(tolerance), update_(tolerance < 0) {}

// The backup has to precede the assignments, so that roll-back finds the old tolerance and mark.
// The mark is cleared whatever value is given.
void TEDGE::set_tolerance(double tolerance) {
    backup();
    tolerance_ = tolerance;
    update_ = 0;
}

void TEDGE::set_update(int update) {
    backup();
    update_ = update;
}

void TEDGE::dump_fields(model_dump_writer& out) const {
    EDGE::dump_fields(out);
    out.field("tolerance", tolerance_);
    out.field("update", update_);
}

// -------- TCOEDGE --------

TCOEDGE::TCOEDGE(EDGE* edge, sense_type sense, COEDGE* previous, COEDGE* next)
    : COEDGE(edge, sense, previous, next) {}

void TCOEDGE::set_3D_curve(CURVE* curve) {
    backup();
    exchange_use(curve_3d_, curve);
}

// The curve's use is given up before the base class loses the coedge. The early return keeps a
// second call from repeating any of this.
void TCOEDGE::lose() {
    if (is_lost()) {
        return;
    }
    if (curve_3d_ != nullptr) {
        set_3D_curve(nullptr);
    }
    COEDGE::lose();
}

void TCOEDGE::dump_fields(model_dump_writer& out) const {
    COEDGE::dump_fields(out);
    out.field("curve_3d", curve_3d_);
}

// -------- TVERTEX --------

TVERTEX::TVERTEX(APOINT* point, double tolerance)
    : VERTEX(point), tolerance_(tolerance), update_(tolerance < 0) {}

void TVERTEX::set_tolerance(double tolerance) {
    backup();
    tolerance_ = tolerance;
    update_ = 0;
}

void TVERTEX::set_update(int update) {
    backup();
    update_ = update;
}

void TVERTEX::dump_fields(model_dump_writer& out) const {
    VERTEX::dump_fields(out);
    out.field("tolerance", tolerance_);
    out.field("update", update_);
}

// -------- replacements --------

namespace {

// Moves every link of `old_edge` to `fresh`, then its attributes, then loses
// the old edge.
void take_over_edge(EDGE* old_edge, EDGE* fresh) {
    fresh->set_start(old_edge->start(), 1, 0);
    fresh->set_end(old_edge->end(), 1, 0);
    for (VERTEX* v : {old_edge->start(), old_edge->end()}) {
        if (v == nullptr) {
            continue;
        }
        // Each replaced link names the fresh edge, so the loop ends. Stepping i back looks again
        // at the same index after the deletion: a match at 0 is followed by another look at 0. For
        // a closed edge both passes visit one vertex, and the second finds nothing left to
        // replace.
        for (int i = 0; !v->get_half_edge(i).empty(); ++i) {
            half_edge h = v->get_half_edge(i);
            if (h.edge == old_edge) {
                v->delete_half_edge(h);
                v->add_half_edge({fresh, h.at_end});
                --i;
            }
        }
    }
    // The coedges are gathered before any is redirected, so that changing their edge cannot
    // disturb the search.
    ENTITY_LIST coedges;
    coedges_of_edge(old_edge, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        static_cast<COEDGE*>(coedges[i])->set_edge(fresh);
    }
    fresh->set_coedge(old_edge->coedge());
    // Just a stored range is copied; otherwise the fresh edge would be given an explicit range
    // that the old one did not have.
    if (old_edge->has_stored_param_range()) {
        fresh->set_param_range(old_edge->param_range());
    }
    double a = -1.0;
    double b = -1.0;
    double c = -1.0;
    old_edge->get_glue_tolerances(a, b, c);
    if (old_edge->has_glue()) {
        fresh->set_glue_tolerances(a, b, c);
    }
    // Attributes move while the old edge is still alive; losing it comes last.
    replace_attrib(old_edge, fresh);
    old_edge->lose();
}

void take_over_vertex(VERTEX* old_vertex, VERTEX* fresh) {
    // The edges are collected while they still refer to the old vertex, since the loop below
    // redirects them.
    ENTITY_LIST edges;
    edges_around_vertex(old_vertex, edges);
    // Links are copied without being removed from the old vertex, so the index simply advances.
    for (int i = 0; !old_vertex->get_half_edge(i).empty(); ++i) {
        fresh->add_half_edge(old_vertex->get_half_edge(i));
    }
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        // Separate tests, not alternatives: a closed edge needs both its start and its end
        // redirected.
        if (e->start() == old_vertex) {
            e->set_start(fresh, 1, 0);
        }
        if (e->end() == old_vertex) {
            e->set_end(fresh, 1, 0);
        }
    }
    replace_attrib(old_vertex, fresh);
    old_vertex->lose();
}

}  // namespace

void replace_tedge_with_edge(TEDGE* tedge, EDGE*& edge, int, int) {
    check_entity_usable(tedge, "replace_tedge_with_edge");
    // The ends stay null until take_over_edge sets them. The tolerance and update mark are not
    // carried over, so a caller who needs them must read them first.
    edge = new EDGE(nullptr, nullptr, tedge->geometry(), tedge->sense(), tedge->get_convexity());
    take_over_edge(tedge, edge);
}

void replace_tvertex_with_vertex(TVERTEX* tvertex, VERTEX*& vertex, int) {
    check_entity_usable(tvertex, "replace_tvertex_with_vertex");
    vertex = new VERTEX(tvertex->geometry());
    take_over_vertex(tvertex, vertex);
}

int replace_edge_with_tedge(EDGE* edge, int, int, TEDGE*& tedge, QOR::optional<double>, int,
                            double tol, int, int, double) {
    tedge = nullptr;
    if (edge == nullptr || edge->is_lost()) {
        return 0;
    }
    // An edge that is already tolerant is answered as it is, and tol is ignored.
    if (is_TEDGE(edge)) {
        tedge = static_cast<TEDGE*>(edge);
        return 1;
    }
    // With the default tol of -1.0 the new edge is marked for update and waits for
    // update_tolerances; with 0.01 it stores that value unmarked.
    tedge =
        new TEDGE(nullptr, nullptr, edge->geometry(), edge->sense(), edge->get_convexity(), tol);
    take_over_edge(edge, tedge);
    return 1;
}

int replace_vertex_with_tvertex(VERTEX* vertex, TVERTEX*& tvertex) {
    tvertex = nullptr;
    if (vertex == nullptr || vertex->is_lost()) {
        return 0;
    }
    if (is_TVERTEX(vertex)) {
        tvertex = static_cast<TVERTEX*>(vertex);
        return 1;
    }
    // No tolerance is passed, so the vertex starts at -1 and marked for update.
    tvertex = new TVERTEX(vertex->geometry());
    take_over_vertex(vertex, tvertex);
    return 1;
}

int max_tolerance(ENTITY* e, double& edge_tol, double& vertex_tol) {
    edge_tol = -1.0;
    vertex_tol = -1.0;
    ENTITY_LIST edges;
    ENTITY_LIST vertices;
    get_tedges(e, edges);
    get_tvertices(e, vertices);
    // The answer depends on the counts, not the values: edges at 0.01 and 0.03 with one unmeasured
    // vertex give 0.03, -1 and an answer of 1.
    for (int i = 0; i < edges.count(); ++i) {
        edge_tol = std::max(edge_tol, static_cast<TEDGE*>(edges[i])->get_tolerance());
    }
    for (int i = 0; i < vertices.count(); ++i) {
        vertex_tol = std::max(vertex_tol, static_cast<TVERTEX*>(vertices[i])->get_tolerance());
    }
    return edges.count() + vertices.count() > 0 ? 1 : 0;
}

void increase_known_tolerances(EDGE* keep, EDGE* lost) {
    if (keep == nullptr || lost == nullptr || !lost->has_glue()) {
        return;
    }
    // Each of the three values is raised on its own: keep (0.1, 0.2, 0.3) and lost (0.2, 0.1, 0.3)
    // give (0.2, 0.2, 0.3).
    double k[3];
    double l[3];
    keep->get_glue_tolerances(k[0], k[1], k[2]);
    lost->get_glue_tolerances(l[0], l[1], l[2]);
    keep->set_glue_tolerances(std::max(k[0], l[0]), std::max(k[1], l[1]), std::max(k[2], l[2]));
}
