#pragma once
// The topology classes: BODY, LUMP, SHELL, SUBSHELL, FACE, LOOP, COEDGE,
// EDGE, VERTEX and WIRE (the tolerant kinds are in tolerant_topology.hpp).
//
// Links are plain pointers set through the setters, each of which backs the
// entity up first; a setter changes this entity only, the caller keeps the
// reverse links consistent. The constructors link what they are given to the
// new entity (a lump's shells to the lump, a loop's coedges to the loop, ...).
// Faces, edges, coedges and vertices hold one use of their geometry.
//
// A coedge has no partner when its partner pointer is null or the coedge
// itself; every query accepts both forms.
//
// Vertex links: a vertex keeps half-edge records (an edge and whether the
// vertex is that edge's end), one per edge group: the edges whose coedges
// reach one another around the vertex through partners and loop neighbours.
// A new edge links itself to a vertex that has no link yet; the edges around
// a vertex are found from the links by that walk (topology_query.hpp).

#include <cstdint>

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/interval.hpp"
#include "platform/kernel/geometry_entities.hpp"

class BODY;
class LUMP;
class SHELL;
class SUBSHELL;
class FACE;
class LOOP;
class COEDGE;
class EDGE;
class VERTEX;
class WIRE;

enum sense_type : int { FORWARD = 0, REVERSED = 1 };
inline sense_type reversed(sense_type s) {
    return s == FORWARD ? REVERSED : FORWARD;
}
enum face_sides : int { SINGLE_SIDED = 0, DOUBLE_SIDED = 1 };
// For a double-sided face: whether both sides are outside (a sheet face) or
// inside the material.
enum face_containment : int { BOTH_OUTSIDE = 0, BOTH_INSIDE = 1 };

// The convexity code stored on an edge. 2, 10 and 11 are tangent kinds, 0 and
// 4 sharp ones; 9, unknown, is what constructors are given.
enum EDGE_cvty : int {
    cvty_convex = 0,
    cvty_tangent_convex = 2,
    cvty_concave = 4,
    cvty_unknown = 9,
    cvty_tangent_concave = 10,
    cvty_tangent_inflect = 11,
};

// A cached box on a topological entity: empty until set.
class cached_bound {
  public:
    const QOR::box* get() const { return set_ ? &box_ : nullptr; }
    void set(const QOR::box* b) {
        set_ = b != nullptr;
        box_ = set_ ? *b : QOR::box();
    }

  private:
    QOR::box box_;
    bool set_ = false;
};

// A face's or an edge's computed box, remembered with what it was computed
// from: for a face its surface, loops and coedges, for both the edges,
// vertices and their geometry and tolerances, summed up in a key, and the
// epoch of in-place geometry changes and roll-backs. It is a pure cache:
// never saved, never backed up, and checked against the entity's current
// state before each use.
struct box_memo {
    QOR::box box;
    std::uint64_t key = 0;
    std::uint64_t epoch = 0;
    bool valid = false;
};

class BODY : public ENTITY {
    ENTITY_FUNCTIONS(BODY)
    ENTITY_PERSISTENCE_FUNCTIONS(BODY)
  public:
    // An empty body, or one around a chain of lumps (linked to it).
    BODY();
    explicit BODY(LUMP* lump);

    LUMP* lump() const { return lump_; }
    void set_lump(LUMP* lump);
    WIRE* wire() const { return wire_; }
    void set_wire(WIRE* wire);
    // Bodies carry no transform: their geometry is in model space.
    const QOR::transf* transform() const { return nullptr; }
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    void dump_fields(model_dump_writer& out) const override;

  private:
    LUMP* lump_ = nullptr;
    WIRE* wire_ = nullptr;
    cached_bound bound_;
};

class LUMP : public ENTITY {
    ENTITY_FUNCTIONS(LUMP)
    ENTITY_PERSISTENCE_FUNCTIONS(LUMP)
  public:
    // A lump around a chain of shells (linked to it), in front of `next`.
    explicit LUMP(SHELL* shell = nullptr, LUMP* next = nullptr);

    LUMP* next() const { return next_; }
    void set_next(LUMP* next);
    BODY* body() const { return body_; }
    void set_body(BODY* body);
    SHELL* shell() const { return shell_; }
    void set_shell(SHELL* shell);
    ENTITY* owner() const override;
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    void dump_fields(model_dump_writer& out) const override;

  private:
    LUMP* next_ = nullptr;
    BODY* body_ = nullptr;
    SHELL* shell_ = nullptr;
    cached_bound bound_;
};

class SHELL : public ENTITY {
    ENTITY_FUNCTIONS(SHELL)
    ENTITY_PERSISTENCE_FUNCTIONS(SHELL)
  public:
    // A shell around a chain of faces (linked to it).
    explicit SHELL(FACE* face = nullptr, SUBSHELL* subshell = nullptr, SHELL* next = nullptr);

    SHELL* next() const { return next_; }
    void set_next(SHELL* next);
    LUMP* lump() const { return lump_; }
    void set_lump(LUMP* lump);  // null allowed
    // The first face directly in the shell's face list.
    FACE* face() const { return face_; }
    void set_face(FACE* face);
    SUBSHELL* subshell() const { return subshell_; }
    void set_subshell(SUBSHELL* subshell);
    // The first face of the shell, under its subshells when its own list is
    // empty; FACE::next_face() goes on from there.
    FACE* first_face() const;
    int face_count() const;
    ENTITY* owner() const override;
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    void dump_fields(model_dump_writer& out) const override;

  private:
    SHELL* next_ = nullptr;
    LUMP* lump_ = nullptr;
    FACE* face_ = nullptr;
    SUBSHELL* subshell_ = nullptr;
    cached_bound bound_;
};

// Subshells are a supported type; nothing in the kernel creates them.
class SUBSHELL : public ENTITY {
    ENTITY_FUNCTIONS(SUBSHELL)
    ENTITY_PERSISTENCE_FUNCTIONS(SUBSHELL)
  public:
    explicit SUBSHELL(FACE* face = nullptr, SUBSHELL* child = nullptr, SUBSHELL* next = nullptr);

    // The shell or subshell it lies in.
    ENTITY* parent() const { return parent_; }
    void set_parent(ENTITY* parent);
    SUBSHELL* next() const { return next_; }
    void set_next(SUBSHELL* next);
    SUBSHELL* child() const { return child_; }
    void set_child(SUBSHELL* child);
    FACE* face() const { return face_; }
    void set_face(FACE* face);
    // Its first face, its own or under its children.
    FACE* first_face() const;
    ENTITY* owner() const override { return parent_; }
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    void dump_fields(model_dump_writer& out) const override;

  private:
    ENTITY* parent_ = nullptr;
    SUBSHELL* next_ = nullptr;
    SUBSHELL* child_ = nullptr;
    FACE* face_ = nullptr;
    cached_bound bound_;
};

class FACE : public ENTITY {
    ENTITY_FUNCTIONS(FACE)
    ENTITY_PERSISTENCE_FUNCTIONS(FACE)
  public:
    // A face on a chain of loops (linked to it), in front of `next`.
    explicit FACE(LOOP* loop = nullptr, FACE* next = nullptr, SURFACE* geometry = nullptr,
                  sense_type sense = FORWARD);

    FACE* next() const { return next_; }
    void set_next(FACE* next);
    // The face after this one in its shell, continuing under the subshells.
    FACE* next_face() const;
    SHELL* shell() const { return shell_; }
    void set_shell(SHELL* shell);
    SUBSHELL* subshell() const { return subshell_; }
    void set_subshell(SUBSHELL* subshell);
    LOOP* loop() const { return loop_; }
    void set_loop(LOOP* loop);
    int loop_count() const;

    SURFACE* geometry() const { return geometry_; }
    // Takes a use of the new surface before releasing the old one, so that
    // setting the same surface again is harmless. `reset_boxes` clears the
    // cached box.
    void set_geometry(SURFACE* surface, int reset_boxes = 1);
    sense_type sense() const { return sense_; }
    void set_sense(sense_type sense, int reset_boxes = 1);
    face_sides sides() const { return sides_; }
    // The component passes (SINGLE_SIDED, 1) to make a face one-sided.
    void set_sides(face_sides sides, int reset_boxes = 1);
    face_containment cont() const { return cont_; }
    void set_cont(face_containment cont);
    ENTITY* owner() const override;
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    // Releases its surface use, then loses itself.
    void lose() override;
    void dump_fields(model_dump_writer& out) const override;
    // The remembered computed box (entity_boxes.cpp).
    box_memo& remembered_box() const { return box_memo_; }

  private:
    FACE* next_ = nullptr;
    SHELL* shell_ = nullptr;
    SUBSHELL* subshell_ = nullptr;
    LOOP* loop_ = nullptr;
    SURFACE* geometry_ = nullptr;
    sense_type sense_ = FORWARD;
    face_sides sides_ = SINGLE_SIDED;
    face_containment cont_ = BOTH_OUTSIDE;
    cached_bound bound_;
    mutable box_memo box_memo_;
};

class LOOP : public ENTITY {
    ENTITY_FUNCTIONS(LOOP)
    ENTITY_PERSISTENCE_FUNCTIONS(LOOP)
  public:
    // A loop on the coedge ring through `start` (linked to it), on no face.
    explicit LOOP(COEDGE* start = nullptr, LOOP* next = nullptr);

    LOOP* next() const { return next_; }
    void set_next(LOOP* next);
    FACE* face() const { return face_; }
    void set_face(FACE* face);
    COEDGE* start() const { return start_; }
    void set_start(COEDGE* start);
    // Coedges in the ring from start (0 for an empty loop).
    int coedge_count() const;
    ENTITY* owner() const override;
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    void dump_fields(model_dump_writer& out) const override;

  private:
    LOOP* next_ = nullptr;
    FACE* face_ = nullptr;
    COEDGE* start_ = nullptr;
    cached_bound bound_;
};

class WIRE : public ENTITY {
    ENTITY_FUNCTIONS(WIRE)
    ENTITY_PERSISTENCE_FUNCTIONS(WIRE)
  public:
    // A wire on the coedges reached from `coedge` (linked to it).
    explicit WIRE(COEDGE* coedge = nullptr, WIRE* next = nullptr);

    WIRE* next() const { return next_; }
    void set_next(WIRE* next);
    BODY* body() const { return body_; }
    void set_body(BODY* body);
    COEDGE* coedge() const { return coedge_; }
    void set_coedge(COEDGE* coedge);
    ENTITY* owner() const override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    WIRE* next_ = nullptr;
    BODY* body_ = nullptr;
    COEDGE* coedge_ = nullptr;
};

class COEDGE : public ENTITY {
    ENTITY_FUNCTIONS(COEDGE)
    ENTITY_PERSISTENCE_FUNCTIONS(COEDGE)
  public:
    // A coedge on `edge` with the given sense, between its loop neighbours
    // (linked to it). It joins the partner ring of an edge that already has
    // coedges, or becomes the edge's first coedge.
    explicit COEDGE(EDGE* edge = nullptr, sense_type sense = FORWARD, COEDGE* previous = nullptr,
                    COEDGE* next = nullptr);

    COEDGE* next() const { return next_; }
    void set_next(COEDGE* next);
    COEDGE* previous() const { return previous_; }
    void set_previous(COEDGE* previous);
    // The raw partner pointer: null or this coedge when there is none.
    COEDGE* partner() const { return partner_; }
    void set_partner(COEDGE* partner);
    // The partner, null when there is none (either form).
    COEDGE* partner_or_null() const { return partner_ == this ? nullptr : partner_; }
    EDGE* edge() const { return edge_; }
    void set_edge(EDGE* edge);
    sense_type sense() const { return sense_; }
    virtual void set_sense(sense_type sense, int reset_boxes = 1);

    // The loop or the wire it lies in.
    LOOP* loop() const;
    WIRE* wire() const;
    void set_loop(LOOP* loop);
    void set_wire(WIRE* wire);
    ENTITY* owner() const override { return owner_; }

    // Its ends in its own direction.
    VERTEX* start() const;
    VERTEX* end() const;
    QOR::position start_pos() const;
    QOR::position end_pos() const;

    PCURVE* geometry() const { return geometry_; }
    // Null removes the pcurve.
    virtual void set_geometry(PCURVE* pcurve, int reset_boxes = 1);
    // The edge's range, negated for a reversed coedge.
    QOR::interval param_range() const;
    void lose() override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    COEDGE* next_ = nullptr;
    COEDGE* previous_ = nullptr;
    COEDGE* partner_ = nullptr;
    EDGE* edge_ = nullptr;
    ENTITY* owner_ = nullptr;
    PCURVE* geometry_ = nullptr;
    sense_type sense_ = FORWARD;
};

class EDGE : public ENTITY {
    ENTITY_FUNCTIONS(EDGE)
    ENTITY_PERSISTENCE_FUNCTIONS(EDGE)
  public:
    // An edge between two vertices (each linked to it when it has no edge
    // link yet) on a curve, with an optional stored parameter range.
    EDGE(VERTEX* start = nullptr, VERTEX* end = nullptr, CURVE* curve = nullptr,
         sense_type sense = FORWARD, EDGE_cvty convexity = cvty_unknown,
         const QOR::interval* range = nullptr);

    VERTEX* start() const { return start_; }
    VERTEX* end() const { return end_; }
    // `reset_boxes` clears the cached box. With `relink_vertex` 1 the old
    // vertex's links to this edge go and the new vertex gets one; with 0 the
    // caller manages the links (the component passes 0, and 1 for behaviour
    // below 2130000).
    void set_start(VERTEX* v, int reset_boxes = 1, int relink_vertex = 0);
    void set_end(VERTEX* v, int reset_boxes = 1, int relink_vertex = 0);
    COEDGE* coedge() const { return coedge_; }
    void set_coedge(COEDGE* coedge);
    int coedge_count() const;

    CURVE* geometry() const { return geometry_; }
    // Takes the new use before releasing the old one; null drops the curve.
    // `reset_param_range` drops a stored range.
    virtual void set_geometry(CURVE* curve, int reset_boxes = 1, int reset_param_range = 1);
    sense_type sense() const { return sense_; }
    // Always drops the stored range and the cached box, even for the same
    // sense, so that it can be used to reset them.
    virtual void set_sense(sense_type sense, int reset_boxes = 1);

    // The stored range, else vertex_param_range().
    QOR::interval param_range() const;
    // The range from the curve parameters of the vertex points ([-high,
    // -low] for a reversed edge), whatever is stored; the empty interval
    // when the curve cannot place them.
    QOR::interval vertex_param_range() const;
    // param_range() in the curve's own parameters (negated for a reversed
    // edge).
    QOR::interval curve_param_range() const;
    // The arc length over the parameter range (topology_geometry.hpp).
    double length() const;
    bool has_stored_param_range() const { return has_range_; }
    double start_param() const { return param_range().start_pt(); }
    double end_param() const { return param_range().end_pt(); }
    void set_param_range(const QOR::interval& range, int reset_boxes = 0);
    // Null drops the stored range.
    void set_param_range(const QOR::interval* range, int reset_boxes = 0);
    // Stores the range computed from the curve again.
    void recalculate_param_range();

    QOR::position start_pos() const;
    QOR::position end_pos() const;
    bool closed() const { return start_ != nullptr && start_ == end_; }
    bool periodic() const;

    EDGE_cvty get_convexity() const { return convexity_; }
    void set_convexity(EDGE_cvty convexity);

    // Glue tolerances: three values, each -1 when absent.
    bool has_glue() const;
    void get_glue_tolerances(double& a, double& b, double& c) const;
    void set_glue_tolerances(double a, double b, double c);
    void remove_glue_tolerances();
    double get_glue_radius() const { return -1.0; }

    // The first coedge.
    ENTITY* owner() const override;
    const QOR::box* bound() const { return bound_.get(); }
    void set_bound(const QOR::box* b);
    box_memo& remembered_box() const { return box_memo_; }
    void lose() override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    VERTEX* start_ = nullptr;
    VERTEX* end_ = nullptr;
    COEDGE* coedge_ = nullptr;
    CURVE* geometry_ = nullptr;
    sense_type sense_ = FORWARD;
    EDGE_cvty convexity_ = cvty_unknown;
    bool has_range_ = false;
    QOR::interval range_;
    double glue_[3] = {-1.0, -1.0, -1.0};
    cached_bound bound_;
    mutable box_memo box_memo_;
};

// An edge and the end of it at a vertex.
struct half_edge {
    EDGE* edge = nullptr;
    bool at_end = false;  // the vertex is the edge's end (else its start)
    bool empty() const { return edge == nullptr; }
    bool operator==(const half_edge&) const = default;
};

class VERTEX : public ENTITY {
    ENTITY_FUNCTIONS(VERTEX)
    ENTITY_PERSISTENCE_FUNCTIONS(VERTEX)
  public:
    // A vertex on a point, not yet attached to anything.
    explicit VERTEX(APOINT* point = nullptr);

    APOINT* geometry() const { return geometry_; }
    void set_geometry(APOINT* point, int reset_boxes = 1);
    // The position of its point (the origin when it has none).
    QOR::position position() const;
    // 0 for an exact vertex.
    virtual double get_tolerance() const { return 0.0; }

    // Edge links. edge(i) answers null past the end.
    EDGE* edge(int i = 0) const;
    int count_edges() const { return static_cast<int>(links_.size()); }
    // Adds a link unless the edge is linked already.
    void add_edge(EDGE* e);
    // Removes every link of the edge.
    void delete_edge(EDGE* e);
    bool edge_linked(const EDGE* e) const;
    // Replaces every link by one to e; null clears them.
    void set_edge(EDGE* e);

    // Half-edge records; an empty record past the end.
    half_edge get_half_edge(int i) const;
    void add_half_edge(const half_edge& h);
    void delete_half_edge(const half_edge& h);

    // The edge of its first link.
    ENTITY* owner() const override;
    void lose() override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    APOINT* geometry_ = nullptr;
    qstd::qor_vector<half_edge> links_;
};

inline bool is_BODY(const ENTITY* e) {
    return is_entity_type(e, 1, BODY_TYPE);
}
inline bool is_LUMP(const ENTITY* e) {
    return is_entity_type(e, 1, LUMP_TYPE);
}
inline bool is_SHELL(const ENTITY* e) {
    return is_entity_type(e, 1, SHELL_TYPE);
}
inline bool is_SUBSHELL(const ENTITY* e) {
    return is_entity_type(e, 1, SUBSHELL_TYPE);
}
inline bool is_FACE(const ENTITY* e) {
    return is_entity_type(e, 1, FACE_TYPE);
}
inline bool is_LOOP(const ENTITY* e) {
    return is_entity_type(e, 1, LOOP_TYPE);
}
inline bool is_COEDGE(const ENTITY* e) {
    return is_entity_type(e, 1, COEDGE_TYPE);
}
inline bool is_EDGE(const ENTITY* e) {
    return is_entity_type(e, 1, EDGE_TYPE);
}
inline bool is_VERTEX(const ENTITY* e) {
    return is_entity_type(e, 1, VERTEX_TYPE);
}
inline bool is_WIRE(const ENTITY* e) {
    return is_entity_type(e, 1, WIRE_TYPE);
}
