#pragma once
// Boxes of entities widened by a tolerance, and the cache of them that one
// stitch run keeps.
//
// Two "no box" values are in play (platform/base/box.hpp): the unset box
// (every interval from 1 to 0, diagonal sqrt(3)) answers for entities that
// have no box of their own, and the void default box answers for an entity
// whose box could not be computed in the widening queries, because it stays
// empty when widened: such an entity is never a stitch candidate.

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"

class ENTITY;
class EDGE;
class VERTEX;

// Box of a body, lump, shell, face, loop, coedge (its edge's) or edge, with
// an optional transform, computed under the error trap; the unset box for
// any other entity and when the computation raised. An interrupt and the
// unrecoverable error pass the trap.
QOR::box zm_get_entity_box(ENTITY* entity, const QOR::transf* transform = nullptr);
// The trapped box widened by t, not cached; the void box widened (still
// void) when the computation raised.
QOR::box zm_get_widened_entity_box(ENTITY* entity, double t);
// The edge's box widened by t, united with point boxes of half-size t at its
// ends. Not trapped: errors pass on.
QOR::box zm_get_edge_box(EDGE* edge, double t);
QOR::box zm_make_point_box(const QOR::position& p, double t);
// Point box of the vertex, of half-size t plus the vertex's tolerance when
// that exceeds the absolute resolution, else t.
QOR::box zm_get_vertex_box(VERTEX* vertex, double t);
// One twentieth of the diagonal of the entity's trapped box (sqrt(3) / 20
// when it has none).
double zm_edge_box_tolerance(ENTITY* entity);

// Widened boxes kept for one stitch run, keyed by the entity alone: a later
// query for the same entity answers the box stored first, whatever its
// tolerance. Code that changes an entity's shape removes it first.
class boxCache {
  public:
    explicit boxCache(double tolerance);
    ~boxCache();
    boxCache(const boxCache&) = delete;
    boxCache& operator=(const boxCache&) = delete;

    QOR::box get_edge_box(EDGE* edge, double t);
    QOR::box get_entity_box(ENTITY* entity, double t);
    // Forgets the entity's box; answers the number of entries removed.
    int remove(ENTITY* entity);

    double tolerance() const { return tolerance_; }
    std::size_t size() const { return index_.size(); }

  private:
    // The stored box of the entity, or the computed one, stored first.
    template <class Compute>
    QOR::box cached(const ENTITY* entity, Compute compute);
    // Each entity's place in boxes_: a flat table, as a pass asks for the
    // boxes of its faces and free edges many times over. A removed entity's
    // box stays in boxes_ unused.
    qstd::pointer_index index_;
    qstd::qor_vector<QOR::box> boxes_;
    double tolerance_;
};
