/*
 * Moves the faces of nested subshells up into their shell, for a single shell or for all shells
 * gathered from a body, and hands a coedge collapse on to kill_degen_edge_vertex.
 */
#include "platform/euler/flatten.hpp"

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/degenerate_edges.hpp"
#include "platform/toputil/lumps_shells.hpp"

void flatten_shell(SHELL* shell) {
    check_entity_usable(shell, "flatten_shell");
    if (shell->subshell() == nullptr) {
        return;
    }
    // Both lists are complete before the first move, because moving faces changes the structure
    // that the gathering walks.
    ENTITY_LIST subshells;
    get_subshells(shell, subshells);
    ENTITY_LIST faces;
    faces_of_shell(shell, faces);
    for (int i = 0; i < faces.count(); ++i) {
        move_face_to_shell(static_cast<FACE*>(faces[i]), shell);
    }
    // Detached before the subshells are lost, so the shell does not point at a lost entity.
    shell->set_subshell(nullptr);
    for (int i = 0; i < subshells.count(); ++i) {
        subshells[i]->lose();
    }
    shell->set_bound(nullptr);
}

void flatten_body(BODY* body) {
    check_entity_usable(body, "flatten_body");
    ENTITY_LIST shells;
    get_shells(body, shells);
    for (int i = 0; i < shells.count(); ++i) {
        flatten_shell(static_cast<SHELL*>(shells[i]));
    }
}

outcome api_flatten_body(BODY* body) {
    return api_frame(bb_type::api, [body] { flatten_body(body); });
}

void kdev(COEDGE* coedge) {
    kill_degen_edge_vertex(coedge);
}
