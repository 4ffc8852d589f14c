/*
 * Reads the current geometry of edges, coedges and faces through the accessors and evaluates it
 * under an error trap. The readers return a pointer into the geometry entity, or null at the first
 * missing link; the evaluators write through references and report success as their result.
 * Nothing here changes the model.
 */
#include "heal/veviruza/geom_bld/check_helpers_impl.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace geom_check {

// The edge must not be null. When both ends are the same vertex, the result is 0.
double edge_chord(EDGE* edge) {
    return QOR::distance(zm_get_vertex_position(edge->start()),
                         zm_get_vertex_position(edge->end()));
}

const curve* edge_curve(EDGE* edge) {
    CURVE* c = edge == nullptr ? nullptr : zm_get_edge_geometry(edge);
    // The pointer refers to the value inside the CURVE, so it must not be kept beyond that
    // entity's life.
    return c == nullptr || !c->has_equation() ? nullptr : &c->equation();
}

const pcurve* coedge_pcurve(COEDGE* coedge) {
    PCURVE* pc = coedge == nullptr ? nullptr : zm_get_coedge_geometry(coedge);
    return pc == nullptr || !pc->has_equation() ? nullptr : &pc->equation();
}

const surface* face_surface(FACE* face) {
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    return s == nullptr || !s->has_equation() ? nullptr : &s->equation();
}

bool is_spline_surface(const surface* s) {
    return s != nullptr && s->type() == surface_kind::spline;
}

bool is_plane_surface(const surface* s) {
    return s != nullptr && s->type() == surface_kind::plane;
}

COEDGE* raw_partner_of_first(EDGE* edge) {
    COEDGE* first = edge == nullptr ? nullptr : edge->coedge();
    return first == nullptr ? nullptr : first->partner_or_null();
}

FACE* first_face(EDGE* edge) {
    return edge == nullptr ? nullptr : get_face_of_coedge(edge->coedge());
}

FACE* second_face(EDGE* edge) {
    return get_face_of_coedge(raw_partner_of_first(edge));
}

// Compares two stored flags; the coedge must not be null and must have an edge.
bool sense_differs(COEDGE* coedge) {
    return zm_get_coedge_sense(coedge) != zm_get_edge_sense(coedge->edge());
}

int eval_curve(const curve& c, double t, QOR::position& point, QOR::vector* first) {
    // The caller may use the point only when the result is not 0.
    return trapped_call([&] { c.eval(t, point, first); });
}

int eval_pcurve(const pcurve& pc, double t, QOR::par_pos& uv, QOR::par_vec* first) {
    return trapped_call([&] { pc.eval(t, uv, first); });
}

int eval_surface(const surface& s, const QOR::par_pos& uv, QOR::position& point,
                 QOR::vector* partials) {
    return trapped_call([&] { s.eval(uv, point, partials); });
}

int curve_length(const curve& c, double t0, double t1, double& length) {
    return trapped_call([&] { length = c.length(t0, t1); });
}

bool curve_closed(const curve& c) {
    bool closed = false;
    // Both parts are needed: a false result covers an open curve as well as a failed evaluation.
    return trapped_call([&] { closed = c.closed(); }) != 0 && closed;
}

bool on_singular_line(const surface& s, const QOR::par_pos& uv) {
    bool singular = false;
    // One collapsed direction is enough, and v is tested only when u is not singular.
    return trapped_call([&] { singular = s.singular_u(uv.u()) || s.singular_v(uv.v()); }) != 0 &&
           singular;
}

}  // namespace geom_check
