/*
 * Keeps the surface and vertex lists of a surface node in step with the kernel's backup, save and
 * copy schemes. The constructor seeds the surface list and add_surface extends it. Both
 * add_surface and cleanup call backup() before they touch a list, so that a rollback can bring the
 * old contents back.
 */
#include "heal/veviruza/solver/uv_surface_node.hpp"

#include <new>

#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/save_restore.hpp"

int ZM_UVSurfSnap_TYPE = 0;
restore_subclasses ZM_UVSurfSnap_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/uv_surface_node";
constexpr const char* save_name = "ZM_UVSurfSnap";
}  // namespace

ATTRIB_ZM_DEFINE(ZM_UVSurfSnap, ZM_SurfSnap, ZM_UVSurfSnap_LEVEL, save_name, source_file,
                 ZM_SurfSnap_subclasses)

ZM_UVSurfSnap::ZM_UVSurfSnap() = default;

ZM_UVSurfSnap::ZM_UVSurfSnap(SURFACE* surface) {
    adopt_surface_attrib(new (source_file, __LINE__) ATTRIB_ZM_UNSTABLE_SURF(surface, this));
    surfaces_.add(surface);
}

void ZM_UVSurfSnap::add_surface(SURFACE* surface) {
    // A null or already listed surface leaves before backup(), so a repeated call records no
    // change.
    if (surface == nullptr || surfaces_.lookup(surface) >= 0) {
        return;
    }
    backup();
    surfaces_.add(surface);
}

SURFACE* ZM_UVSurfSnap::get_first_surface() const {
    return static_cast<SURFACE*>(surfaces_.first());
}

void ZM_UVSurfSnap::get_surfaces(ENTITY_LIST& out) const {
    out.add(surfaces_);
}

ENTITY_LIST& ZM_UVSurfSnap::get_surface_list() {
    // Backed up before the reference goes out, since later edits through it pass no code of this
    // node.
    backup();
    return surfaces_;
}

void ZM_UVSurfSnap::get_vertices(ENTITY_LIST& out) const {
    out.add(vertices_);
}

void ZM_UVSurfSnap::cleanup() {
    backup();
    ZM_SurfSnap::cleanup();
    vertices_.clear();
    surfaces_.clear();
}

// Only the names are saved; see the header.
void ZM_UVSurfSnap::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_UVSurfSnap_LEVEL);
    ZM_SurfSnap::save_common(out);
}

void ZM_UVSurfSnap::restore_common(entity_reader& in) {
    // Reads in the order save_common writes: this level first, then the base's.
    in.read_id_level(save_name, ZM_UVSurfSnap_LEVEL);
    ZM_SurfSnap::restore_common(in);
}

// A copy starts without lists: see the header.
void ZM_UVSurfSnap::copy_from(ENTITY_LIST& list, const ZM_GNode* from) {
    ZM_SurfSnap::copy_from(list, from);
    // Copying a node onto itself must not empty its own lists.
    if (from != this) {
        vertices_.clear();
        surfaces_.clear();
    }
}
