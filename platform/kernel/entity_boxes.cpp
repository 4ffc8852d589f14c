#include "platform/kernel/entity_boxes.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/internal/edge_tolerance.hpp"
#include "platform/kernel/internal/geometry_epoch.hpp"
#include "platform/kernel/internal/loop_polygon.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

QOR::box placed(const QOR::box& b, const QOR::transf* t) {
    return t != nullptr && !b.empty() ? b.transformed(*t) : b;
}

// Either the box set on the entity or the one computed.
template <class Compute>
QOR::box cached_or(const QOR::box* cached, const QOR::transf* t, Compute&& compute) {
    return placed(cached != nullptr ? *cached : compute(), t);
}

QOR::box curve_box(const EDGE* edge) {
    const CURVE* c = edge->geometry();
    const QOR::interval curve_range = edge->curve_param_range();
    if (c == nullptr || !c->has_equation() || curve_range.empty()) {
        return QOR::box();
    }
    const curve& value = c->equation();
    if (value.type() == curve_type::straight) {
        // A segment lies in the box of its ends; sampling would only widen it.
        return QOR::box(value.eval_position(curve_range.low()),
                        value.eval_position(curve_range.high()));
    }
    return c->make_box(&curve_range);
}

QOR::box edge_box(const EDGE* edge) {
    QOR::box b = curve_box(edge);
    if (edge->start() != nullptr) {
        b |= get_vertex_box(edge->start());
    }
    if (edge->end() != nullptr) {
        b |= get_vertex_box(edge->end());
    }
    const double tol = kernel_internal::stored_edge_tolerance(edge);
    return tol > 0.0 ? b.widened(tol) : b;
}

QOR::box loop_box(const LOOP* loop) {
    QOR::box b;
    const COEDGE* first = loop->start();
    const COEDGE* c = first;
    while (c != nullptr) {
        if (c->edge() != nullptr) {
            b |= get_edge_box(c->edge());
        }
        c = c->next();
        if (c == first) {
            break;
        }
    }
    return b;
}

// The surface of a curved face over the uv box of its loops.
QOR::box surface_part_box(const FACE* face) {
    const SURFACE* s = face->geometry();
    if (s == nullptr || !s->has_equation() || s->equation().type() == surface_kind::plane) {
        return QOR::box();
    }
    try {
        QOR::par_box range;
        for (const LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
            for (const QOR::par_pos& uv : kernel_internal::loop_uv_polygon(loop, s->equation())) {
                range = range | QOR::par_box(uv, uv);
            }
        }
        if (face->loop() == nullptr) {
            return s->make_box();
        }
        return range.empty() ? QOR::box() : s->make_box(&range);
    } catch (const obri_exception&) {
        return QOR::box();
    }
}

QOR::box face_box(const FACE* face) {
    QOR::box b = surface_part_box(face);
    for (const LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        b |= get_loop_box(loop);
    }
    return b;
}

// -------- the remembered face box --------

// Everything a face's box is computed from, summed up: the surface, and for
// every coedge of every loop its pcurve and sense, its edge's curve, sense,
// stored range and tolerance, and the vertices with their points and
// tolerances. Equal keys mean the same inputs, short of geometry changed in
// place, which the geometry epoch tracks.
class box_key {
  public:
    void add(const void* p) {
        add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
    }
    void add(double d) { add(std::bit_cast<std::uint64_t>(d)); }
    void add(std::uint64_t v) {
        // splitmix64 finaliser over the running value
        std::uint64_t z = (hash_ ^ v) + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        hash_ = z ^ (z >> 31);
    }
    std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0x243f6a8885a308d3ULL;
};

void add_vertex(box_key& key, const VERTEX* v) {
    key.add(v);
    if (v != nullptr) {
        key.add(v->geometry());
        key.add(v->get_tolerance());
    }
}

void add_edge(box_key& key, const EDGE* e) {
    key.add(e);
    if (e == nullptr) {
        return;
    }
    key.add(e->geometry());
    key.add(static_cast<std::uint64_t>(e->sense()));
    key.add(static_cast<std::uint64_t>(e->has_stored_param_range() ? 1 : 0));
    if (e->has_stored_param_range()) {
        const QOR::interval r = e->param_range();
        key.add(r.start_pt());
        key.add(r.end_pt());
    }
    key.add(kernel_internal::stored_edge_tolerance(e));
    add_vertex(key, e->start());
    add_vertex(key, e->end());
}

std::uint64_t face_box_key(const FACE* face) {
    box_key key;
    key.add(face->geometry());
    for (const LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        key.add(loop);
        for_each_loop_coedge(loop, [&key](const COEDGE* c) {
            key.add(c);
            key.add(c->geometry());
            key.add(static_cast<std::uint64_t>(c->sense()));
            add_edge(key, c->edge());
        });
    }
    return key.value();
}

std::uint64_t edge_box_key(const EDGE* edge) {
    box_key key;
    add_edge(key, edge);
    return key.value();
}

// The box remembered in the memo when its key and epoch still hold, else
// the one computed, remembered.
template <class Compute>
QOR::box remembered(box_memo& memo, std::uint64_t key, Compute&& compute) {
    const std::uint64_t epoch = kernel_internal::geometry_epoch();
    if (memo.valid && memo.epoch == epoch && memo.key == key) {
        return memo.box;
    }
    memo.box = compute();
    memo.key = key;
    memo.epoch = epoch;
    memo.valid = true;
    return memo.box;
}

// The face's box, computed again only when what it depends on changed: the
// stitcher and the checks ask for the boxes of the same faces many times,
// and on a spline face each computation inverts points on the surface.
QOR::box remembered_face_box(const FACE* face) {
    return remembered(face->remembered_box(), face_box_key(face),
                      [face] { return face_box(face); });
}

// The same for an edge: the stitcher asks for the boxes of the same free
// edges in every pass of its schedule, and on a curved edge each
// computation samples the curve.
QOR::box remembered_edge_box(const EDGE* edge) {
    return remembered(edge->remembered_box(), edge_box_key(edge),
                      [edge] { return edge_box(edge); });
}

template <class Box>
QOR::box union_over(const ENTITY* e, void (*gather)(ENTITY*, ENTITY_LIST&), Box&& box_of) {
    ENTITY_LIST parts;
    gather(const_cast<ENTITY*>(e), parts);
    QOR::box b;
    parts.init();
    while (ENTITY* part = parts.next()) {
        b |= box_of(part);
    }
    return b;
}

QOR::box faces_box(const ENTITY* e) {
    return union_over(e, get_faces, [](ENTITY* f) { return get_face_box(static_cast<FACE*>(f)); });
}

QOR::box wires_edges_box(const ENTITY* e) {
    QOR::box b;
    ENTITY_LIST wires;
    get_wires(const_cast<ENTITY*>(e), wires);
    wires.init();
    while (ENTITY* w = wires.next()) {
        b |= get_wire_box(static_cast<WIRE*>(w));
    }
    return b;
}

}  // namespace

QOR::box get_vertex_box(const VERTEX* vertex, const QOR::transf* t) {
    if (vertex == nullptr || vertex->geometry() == nullptr) {
        return QOR::box();
    }
    const double tol = std::max(0.0, vertex->get_tolerance());
    const QOR::box b(vertex->position());
    return placed(tol > 0.0 ? b.widened(tol) : b, t);
}

QOR::box get_edge_box(const EDGE* edge, const QOR::transf* t) {
    if (edge == nullptr) {
        return QOR::box();
    }
    return cached_or(edge->bound(), t, [&] { return remembered_edge_box(edge); });
}

QOR::box get_coedge_box(const COEDGE* coedge, const QOR::transf* t) {
    return coedge != nullptr ? get_edge_box(coedge->edge(), t) : QOR::box();
}

QOR::box get_loop_box(const LOOP* loop, const QOR::transf* t) {
    if (loop == nullptr) {
        return QOR::box();
    }
    return cached_or(loop->bound(), t, [&] { return loop_box(loop); });
}

QOR::box get_face_box(const FACE* face, const QOR::transf* t) {
    if (face == nullptr) {
        return QOR::box();
    }
    return cached_or(face->bound(), t, [&] { return remembered_face_box(face); });
}

QOR::box get_shell_box(const SHELL* shell, const QOR::transf* t) {
    if (shell == nullptr) {
        return QOR::box();
    }
    return cached_or(shell->bound(), t, [&] { return faces_box(shell) | wires_edges_box(shell); });
}

QOR::box get_lump_box(const LUMP* lump, const QOR::transf* t) {
    if (lump == nullptr) {
        return QOR::box();
    }
    return cached_or(lump->bound(), t, [&] {
        QOR::box b;
        for (const SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
            b |= get_shell_box(s);
        }
        return b;
    });
}

QOR::box get_wire_box(const WIRE* wire, const QOR::transf* t) {
    if (wire == nullptr) {
        return QOR::box();
    }
    return placed(
        union_over(wire, get_edges, [](ENTITY* e) { return get_edge_box(static_cast<EDGE*>(e)); }),
        t);
}

QOR::box get_body_box(const BODY* body, const QOR::transf* t) {
    if (body == nullptr) {
        return QOR::box();
    }
    return cached_or(body->bound(), t, [&] {
        QOR::box b;
        for (const LUMP* l = body->lump(); l != nullptr; l = l->next()) {
            b |= get_lump_box(l);
        }
        for (const WIRE* w = body->wire(); w != nullptr; w = w->next()) {
            b |= get_wire_box(w);
        }
        return b;
    });
}

QOR::box get_entity_box(const ENTITY* entity, const QOR::transf* t) {
    if (entity == nullptr) {
        return QOR::box();
    }
    switch (entity->identity(1)) {
        case BODY_TYPE:
            return get_body_box(static_cast<const BODY*>(entity), t);
        case LUMP_TYPE:
            return get_lump_box(static_cast<const LUMP*>(entity), t);
        case SHELL_TYPE:
            return get_shell_box(static_cast<const SHELL*>(entity), t);
        case FACE_TYPE:
            return get_face_box(static_cast<const FACE*>(entity), t);
        case LOOP_TYPE:
            return get_loop_box(static_cast<const LOOP*>(entity), t);
        case COEDGE_TYPE:
            return get_coedge_box(static_cast<const COEDGE*>(entity), t);
        case EDGE_TYPE:
            return get_edge_box(static_cast<const EDGE*>(entity), t);
        case VERTEX_TYPE:
            return get_vertex_box(static_cast<const VERTEX*>(entity), t);
        case WIRE_TYPE:
            return get_wire_box(static_cast<const WIRE*>(entity), t);
        default:
            return QOR::box();
    }
}
