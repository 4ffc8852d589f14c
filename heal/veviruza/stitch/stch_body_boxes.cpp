// The box tests of the body stitch and the collection of the free edges and
// vertices that lie in a box.
#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/stitch/stch_body_impl.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace stch_body_detail {

// Decides whether boxes lie close enough to matter for a stitch, and gathers unshared edges and
// their end vertices near a given box. The pairwise tests go axis by axis and differ in slack and
// in how they treat contact and empty boxes. One collector starts from a list of edges, the other
// walks a whole body. Both take edge boxes from the caller's cache and add to the caller's lists.
bool boxes_meet_within_resabs(const QOR::box& a, const QOR::box& b) {
    const double resabs = QOR::get_resabs();
    for (int axis = 0; axis < 3; ++axis) {
        const QOR::interval& p = a.range(axis);
        const QOR::interval& q = b.range(axis);
        if (!(p.low() <= q.high() + resabs && p.high() >= q.low() - resabs)) {
            return false;
        }
    }
    return true;
}

}  // namespace stch_body_detail

using stch_body_detail::boxes_meet_within_resabs;

namespace {

QOR::box vertex_box(VERTEX* vertex, double x) {
    if (version_below(bv::v2140000)) {
        return zm_make_point_box(zm_get_vertex_position(vertex), x);
    }
    return zm_get_vertex_box(vertex, x);
}

// The edge's end vertices whose boxes pass the test, the start first.
template <class Meets>
void add_end_vertices(EDGE* edge, double x, ENTITY_LIST& vertices, Meets meets) {
    VERTEX* start = edge->start();
    VERTEX* end = edge->end();
    if (start != nullptr && meets(vertex_box(start, x))) {
        vertices.add(start);
    }
    // A closed edge has one vertex at both ends, which must not be tested and added twice.
    if (end != nullptr && end != start && meets(vertex_box(end, x))) {
        vertices.add(end);
    }
}

}  // namespace

bool zm_boxes_overlap_within(const QOR::box& a, const QOR::box& b, double x) {
    for (int axis = 0; axis < 3; ++axis) {
        const QOR::interval& p = a.range(axis);
        const QOR::interval& q = b.range(axis);
        // x is slack for the pair, not per box, and contact counts: [0, 1] and [1.5, 2] pass at x
        // = 0.5, since 1.5 > 1 + 0.5 is false.
        if (p.low() > q.high() + x || q.low() > p.high() + x) {
            return false;
        }
    }
    return true;
}

int zm_face_boxes_overlap(const QOR::box& a, const QOR::box& b, double x) {
    // Empty boxes are turned away here because zm_boxes_overlap_within has no test for them.
    if (a.empty() || b.empty() || !zm_boxes_overlap_within(a, b, x)) {
        return 0;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const QOR::interval& p = a.range(axis);
        const QOR::interval& q = b.range(axis);
        const double longer = p.length() > q.length() ? p.length() : q.length();
        // Being near is not enough: on at least one axis both upper ends must pass the other's
        // lower end by more than x. With x = 1, [0, 5] and [4, 9] fail, as 5 > 4 + 1 is false,
        // while [0, 5] and [3, 9] pass. The other axes may still show a gap of up to x.
        if (2.0 * longer > x && q.high() > p.low() + x && p.high() > q.low() + x) {
            return 1;
        }
    }
    return 0;
}

void zm_collect_free_edges_of_list_in_box(ENTITY_LIST& edges, const QOR::box& box, boxCache& cache,
                                          ENTITY_LIST& edges_out, ENTITY_LIST& vertices_out,
                                          double x) {
    const auto meets = [&box](const QOR::box& b) { return boxes_overlap_resabs(b, box); };
    int index = 0;
    for (ENTITY* entity = edges.next_from(index); entity != nullptr;
         entity = edges.next_from(++index)) {
        auto* edge = static_cast<EDGE*>(entity);
        // The cheap test first: most edges are shared once their faces
        // were stitched, and their boxes are never needed.
        if (zm_is_edge_shared(edge) != 0 || !meets(cache.get_edge_box(edge, x))) {
            continue;
        }
        edges_out.add(edge);
        add_end_vertices(edge, x, vertices_out, meets);
    }
}

// The vertex list comes before the edge list here, the reverse of
// zm_collect_free_edges_of_list_in_box. Both have the same type, so swapped arguments would still
// compile.
void zm_collect_free_edges_in_box(BODY* body, boxCache& cache, const QOR::box& box,
                                  ENTITY_LIST& vertices_out, ENTITY_LIST& edges_out, double x) {
    const auto meets = [&box](const QOR::box& b) { return boxes_meet_within_resabs(b, box); };
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        for (SHELL* shell = lump->shell(); shell != nullptr; shell = shell->next()) {
            for (FACE* face = shell->first_face(); face != nullptr; face = face->next_face()) {
                if (!meets(cache.get_entity_box(face, x))) {
                    continue;
                }
                for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
                    COEDGE* first = loop->start();
                    COEDGE* coedge = first;
                    do {
                        EDGE* edge = coedge->edge();
                        if (edge != nullptr && zm_is_edge_shared(edge) == 0) {
                            if (meets(cache.get_edge_box(edge, x))) {
                                edges_out.add(edge);
                            }
                            // This stands outside the edge's box test, so an end vertex can be
                            // collected although its edge is not. The list version tests the ends
                            // only after the edge has passed.
                            add_end_vertices(edge, x, vertices_out, meets);
                        }
                        coedge = coedge->next();
                    } while (coedge != nullptr && coedge != first);
                }
            }
        }
    }
}
