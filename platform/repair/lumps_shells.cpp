#include "platform/repair/lumps_shells.hpp"

#include <vector>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/lumps_shells.hpp"

namespace {

// The shell that holds the face directly or through its subshells.
SHELL* shell_of(FACE* face) {
    return get_owner_shell(face);
}

void regroup(BODY* body) {
    ENTITY_LIST shells;
    get_shells(body, shells);
    ENTITY_LIST faces;
    for (int i = 0; i < shells.count(); ++i) {
        faces_of_shell(static_cast<SHELL*>(shells[i]), faces);
    }
    const std::vector<ENTITY_LIST> parts = face_connected_components(faces);
    ENTITY_LIST used_shells;
    for (const ENTITY_LIST& part : parts) {
        // The part goes into the shell of its first face, unless an earlier
        // part took that shell; then into a new shell in a new lump.
        SHELL* target = shell_of(static_cast<FACE*>(part.first()));
        if (target == nullptr || used_shells.contains(target)) {
            auto* lump = new LUMP();
            move_lump_to_body(lump, body);
            target = new SHELL();
            move_shell_to_lump(target, lump);
        }
        used_shells.add(target);
        for (int i = 0; i < part.count(); ++i) {
            auto* face = static_cast<FACE*>(part[i]);
            if (shell_of(face) != target) {
                move_face_to_shell(face, target);
                target->set_bound(nullptr);
            }
        }
    }
    remove_empty_shells(body);
    remove_empty_lumps(body);
}

}  // namespace

outcome api_fix_lumps_shells(BODY* body) {
    return api_frame(bb_type::api, [body] {
        check_entity_usable(body, "api_fix_lumps_shells");
        if (!is_BODY(body)) {
            raise_bad_entity("api_fix_lumps_shells", "a body");
        }
        regroup(body);
    });
}
