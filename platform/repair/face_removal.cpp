#include "platform/repair/face_removal.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"

outcome unhook_and_remove_face(FACE* face) {
    return api_frame(bb_type::api, [face] {
        check_entity_usable(face, "unhook_and_remove_face");
        if (!is_FACE(face)) {
            raise_bad_entity("unhook_and_remove_face", "a face");
        }
        if (SHELL* shell = face->shell()) {
            shell->set_bound(nullptr);
        }
        // delete_entity takes the face out of its shell and its coedges out
        // of their partner rings, and keeps what other faces still use.
        delete_entity(face);
    });
}
