/*
 * Merges lumps or shells by emptying the second into the first, and moves single shells between
 * lumps. Arguments are checked before anything changes. Children move first, then attributes are
 * merged while both owners still exist, and the emptied owner goes last. Cached bounds of owners
 * that gain or lose contents are reset.
 */
#include "platform/boolean/merge_topology.hpp"

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/toputil/lumps_shells.hpp"

namespace {

void check_pair(const ENTITY* first, const ENTITY* second, const char* where) {
    check_entity_usable(first, where);
    check_entity_usable(second, where);
    if (first == second) {
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                  std::string(where) + ": an entity cannot be merged with itself");
    }
}

}  // namespace

void vk_merge_lumps(LUMP* first, LUMP* second) {
    check_pair(first, second, "vk_merge_lumps");
    // Takes the head each time, so the loop relies on the move unlinking it from `second`.
    while (SHELL* shell = second->shell()) {
        move_shell_to_lump(shell, first);
    }
    first->set_bound(nullptr);
    merge_attrib(first, second);
    remove_lump(second);
}

void vk_merge_shells(SHELL* first, SHELL* second) {
    check_pair(first, second, "vk_merge_shells");
    while (FACE* face = second->first_face()) {
        move_face_to_shell(face, first);
    }
    first->set_bound(nullptr);
    merge_attrib(first, second);
    delete_entity(second);
}

void transfer_shell(SHELL* shell, LUMP* lump) {
    check_entity_usable(shell, "transfer_shell");
    check_entity_usable(lump, "transfer_shell");
    // Read before the move, while the shell still names its old lump.
    if (LUMP* old = shell->lump()) {
        old->set_bound(nullptr);
    }
    move_shell_to_lump(shell, lump);
    lump->set_bound(nullptr);
}
