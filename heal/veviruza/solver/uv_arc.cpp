/*
 * Orients the arcs between vertex nodes and surface-set nodes by what the vertex node can still
 * take, not by the request alone. Both direction setters keep one order: back up, take the old in
 * and out entries away, store the direction, then count and enter the new sense through orient.
 * The removal has to come before the counting, or the arc would count itself. Saving writes a
 * level record ahead of the base class's data, and restoring reads it back in that order.
 */
#include "heal/veviruza/solver/uv_arc.hpp"

#include <new>
#include <utility>

#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_UV_GArc_Snap_TYPE = 0;
restore_subclasses ZM_UV_GArc_Snap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/uv_arc";
// The plain arc's name: the saved format knows UV arcs under it.
constexpr const char* save_name = "ZM_GArc";
// The most surfaces a vertex node's solve takes.
constexpr int most_vertex_surfaces = 3;
}  // namespace

ATTRIB_ZM_DEFINE(ZM_UV_GArc_Snap, ZM_GArc, ZM_UV_GArc_Snap_LEVEL, save_name, source_file,
                 ZM_GArc_subclasses)

ZM_UV_GArc_Snap::ZM_UV_GArc_Snap(ZM_UVertSnap* vertex, ZM_UVSurfSnap* surfaces,
                                 ZM_GArcDir direction, ZM_GArcType type)
    : ZM_GArc(vertex, surfaces, direction, type) {}

ZM_UV_GArc_Snap* ZM_UV_GArc_Snap::create(ZM_UVertSnap* vertex, ZM_UVSurfSnap* surfaces,
                                         ZM_GArcDir direction, ZM_GArcType type) {
    return new (source_file, __LINE__) ZM_UV_GArc_Snap(vertex, surfaces, direction, type);
}

namespace {

// A vertex node takes its arcs as incoming while more than one of its
// neighbours is not yet an in-neighbour.
bool points_into_vertex(const ZM_GNode* vertex) {
    // With three neighbours the test reads 3 > 1, 3 > 2 and then 3 > 3 as the in-degree goes from
    // 0 to 2, so two arcs come in and the third leaves.
    return vertex->neighbours_orig().iteration_count() > vertex->in_degree() + 1;
}

}  // namespace

// The previous entries always go first, also when the same direction is
// set again: the counts may have changed the sense since.
void ZM_UV_GArc_Snap::set_direction(ZM_GArcDir direction) {
    backup();
    remove_orientation();
    get_direction_for_change() = direction;
    if (direction == ZM_GARC_UNDIRECTED) {
        return;
    }
    ZM_GNode* first = first_vertex();
    ZM_GNode* second = second_vertex();
    if (first == nullptr) {
        return;
    }
    // Each end is tried as the vertex node, so the order of the ends does not matter. An end that
    // is no vertex node, or a loop on one node, adds no entry.
    for (auto [node, other] : {std::pair{first, second}, std::pair{second, first}}) {
        if (!is_ZM_UVertSnap(node) || node == other) {
            continue;
        }
        if (points_into_vertex(node)) {
            orient(other, node);
        } else {
            orient(node, other);
        }
    }
}

void ZM_UV_GArc_Snap::force_direction(ZM_GArcDir direction) {
    backup();
    remove_orientation();
    get_direction_for_change() = direction;
    ZM_GNode* first = first_vertex();
    ZM_GNode* second = second_vertex();
    if (direction == ZM_GARC_UNDIRECTED || first == nullptr) {
        return;
    }
    if (is_ZM_UVertSnap(first)) {
        ENTITY_LIST common;
        if (is_ZM_UVSurfSnap(second)) {
            static_cast<ZM_UVertSnap*>(first)->get_common_analytic_surfaces_from_node(
                static_cast<ZM_UVSurfSnap*>(second), common);
        }
        // Two out nodes and one shared surface make 3 and pass; two of each make 4, and the
        // direction stored above is replaced by undirected before any entry is made. When the
        // second end is no surface node, common stays empty and only the out nodes count.
        if (first->out_degree() + common.iteration_count() > most_vertex_surfaces) {
            get_direction_for_change() = ZM_GARC_UNDIRECTED;
            return;
        }
    }
    if (is_ZM_UVertSnap(second) && second->out_degree() > most_vertex_surfaces) {
        get_direction_for_change() = ZM_GARC_UNDIRECTED;
        return;
    }
    if (direction == ZM_GARC_FORWARD) {
        orient(first, second);
    } else {
        orient(second, first);
    }
}

void ZM_UV_GArc_Snap::cleanup() {
    backup();
    ZM_GArc::cleanup();
}

void ZM_UV_GArc_Snap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_UV_GArc_Snap_LEVEL);
    ZM_GArc::save_common(out);
}

void ZM_UV_GArc_Snap::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_UV_GArc_Snap_LEVEL);
    ZM_GArc::restore_common(in);
}
