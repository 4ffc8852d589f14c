/*
 * Removes a face and, where the version allows, repairs the edge groups of what remains. The owner
 * is looked up and its faces are counted before the removal, because afterwards the face can't be
 * relied on to lead there.
 */
#include "heal/veviruza/topclean/remove_face.hpp"

#include "platform/base/versions.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/face_removal.hpp"
#include "platform/toputil/edge_groups.hpp"

namespace {

// The body of the face, else its shell: what the links are repaired on.
ENTITY* owner_of(FACE* face) {
    SHELL* shell = face->shell();
    if (shell == nullptr) {
        return nullptr;
    }
    LUMP* lump = shell->lump();
    if (lump != nullptr && lump->body() != nullptr) {
        return lump->body();
    }
    return shell;
}

}  // namespace

int ntq_remove_face(FACE* face) {
    if (face == nullptr || face->is_lost()) {
        return 0;
    }
    ENTITY* owner = owner_of(face);
    int faces_before = 0;
    if (owner != nullptr) {
        ENTITY_LIST faces;
        get_faces(owner, faces);
        faces_before = faces.count();
    }
    if (!unhook_and_remove_face(face).ok()) {
        return 0;
    }
    // A count of 1 means the removed face was the only one. The repair's result is dropped, so the
    // answer stays 1 even when it fails.
    if (owner != nullptr && faces_before > 1 && !version_below(bv::v2170000)) {
        int count = 0;
        static_cast<void>(api_fix_edge_group(owner, count));
    }
    return 1;
}
