/*
 * Computes boxes of entities, widens them by a tolerance and caches the widened ones. The entity
 * queries go through one trapped helper and differ in what they answer after an error, while the
 * edge query lets errors pass. The cache computes a box on the first query and keeps its place in
 * an index beside the boxes, so whoever reshapes an entity must remove it before asking again.
 */
#include "heal/veviruza/util/box.hpp"

#include <cmath>

#include "heal/veviruza/util/entity_box_impl.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/util/box";

bool has_entity_box(const ENTITY* entity) {
    for (int type :
         {BODY_TYPE, LUMP_TYPE, SHELL_TYPE, FACE_TYPE, LOOP_TYPE, COEDGE_TYPE, EDGE_TYPE}) {
        if (is_entity_type(entity, 1, type)) {
            return true;
        }
    }
    return false;
}

// The box under the error trap; false when the computation raised.
bool trapped_entity_box(ENTITY* entity, const QOR::transf* transform, QOR::box& result) {
    if (!has_entity_box(entity)) {
        result = QOR::box::unset();
        return true;
    }
    return trapped_call([&] { result = heal_internal::heal_entity_box(entity, transform); }) != 0;
}

}  // namespace

QOR::box zm_get_entity_box(ENTITY* entity, const QOR::transf* transform) {
    QOR::box result;
    return trapped_entity_box(entity, transform, result) ? result : QOR::box::unset();
}

QOR::box zm_get_widened_entity_box(ENTITY* entity, double t) {
    QOR::box result;
    if (!trapped_entity_box(entity, nullptr, result)) {
        result = QOR::box();
    }
    return result.widened(t);
}

QOR::box zm_make_point_box(const QOR::position& p, double t) {
    const QOR::vector half(t, t, t);
    return {p - half, p + half};
}

QOR::box zm_get_edge_box(EDGE* edge, double t) {
    // A null edge raises in this first call, before its ends are read.
    const QOR::box curve_part = heal_internal::heal_edge_box(edge).widened(t);
    return curve_part | zm_make_point_box(edge->start_pos(), t) |
           zm_make_point_box(edge->end_pos(), t);
}

// The tolerance a geometry-building attribute remembers for a vertex is
// not consulted yet: those attributes are not part of the frame.
QOR::box zm_get_vertex_box(VERTEX* vertex, double t) {
    // With t 0.01 and a vertex tolerance of 0.002, above resabs, the half size is 0.012; a
    // tolerance at or below resabs adds nothing.
    const double tolerance = vertex->get_tolerance();
    const double half = tolerance > QOR::get_resabs() ? t + tolerance : t;
    return zm_make_point_box(vertex->position(), half);
}

double zm_edge_box_tolerance(ENTITY* entity) {
    return zm_get_entity_box(entity).diagonal() / 20.0;
}

// -------- boxCache --------

boxCache::boxCache(double tolerance) : tolerance_(tolerance) {}

boxCache::~boxCache() = default;

template <class Compute>
QOR::box boxCache::cached(const ENTITY* entity, Compute compute) {
    if (entity == nullptr) {
        return compute();  // the table keeps no null key
    }
    const int place = index_.find(entity);
    if (place >= 0) {
        return boxes_[static_cast<std::size_t>(place)];
    }
    // Computed before anything is stored, so an error leaves index and boxes in step. The place
    // recorded is the one the push fills: with 3 boxes stored, the new one gets place 3.
    const QOR::box b = compute();
    index_.try_insert(entity, static_cast<int>(boxes_.size()));
    boxes_.push_back(b);
    return b;
}

QOR::box boxCache::get_edge_box(EDGE* edge, double t) {
    return cached(edge, [&] { return zm_get_edge_box(edge, t); });
}

QOR::box boxCache::get_entity_box(ENTITY* entity, double t) {
    // An edge has the same key here as in get_edge_box, so whichever query comes first fixes the
    // box for both. A void box from a failed computation is kept as well.
    return cached(entity, [&] { return zm_get_widened_entity_box(entity, t); });
}

int boxCache::remove(ENTITY* entity) {
    return index_.erase(entity) ? 1 : 0;
}
