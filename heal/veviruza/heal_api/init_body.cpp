/*
 * Opens and closes healing on a body by attaching and detaching the healing attributes, each
 * inside a traced API frame. Closing also turns a sheet body that has become closed into a
 * single-sided one, which a separate helper does on its own without touching attributes.
 */
#include "heal/veviruza/heal_api/init_body.hpp"

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/heal_api/api_trace_impl.hpp"
#include "platform/construct/body_conversion.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/lumps_shells.hpp"

namespace {

// Looks at all faces until one is double-sided, so a body with mixed sides is found too;
// zm_make_closed_body_single_sided judges by the first face alone.
bool has_double_sided_face(BODY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int at = 0; ENTITY* e = faces.next_from(at); ++at) {
        if (static_cast<FACE*>(e)->sides() == DOUBLE_SIDED) {
            return true;
        }
    }
    return false;
}

// Null when the body has no lump, or its first lump no shell.
FACE* first_face(BODY* body) {
    LUMP* lump = body->lump();
    SHELL* shell = lump != nullptr ? lump->shell() : nullptr;
    return shell != nullptr ? shell->first_face() : nullptr;
}

}  // namespace

void zm_make_closed_body_single_sided(BODY* body) {
    FACE* face = body != nullptr ? first_face(body) : nullptr;
    // The closedness test comes last, so it is spared for single-sided or empty bodies.
    if (face != nullptr && face->sides() == DOUBLE_SIDED && zm_is_body_closed(body) != 0) {
        vk_body_to_1d(body);
    }
}

outcome api_zm_init_body_for_healing(BODY* body) {
    return traced_api_call(heal_debug::heal_init, "api_zm_init_body_for_healing", [&] {
        return api_frame(bb_type::api, [&] {
            check_entity_usable(body, "api_zm_init_body_for_healing");
            zm_attach_healing_attribs(body);
        });
    });
}

outcome api_zm_end_body_for_healing(BODY* body) {
    return traced_api_call(heal_debug::heal_init, "api_zm_end_body_for_healing", [&] {
        return api_frame(bb_type::api, [&] {
            check_entity_usable(body, "api_zm_end_body_for_healing");
            zm_detach_healing_attribs(body);
            // A stitch that closed a body made of sheets leaves a solid whose
            // faces still say they are sheets.
            if (has_double_sided_face(body) && zm_is_body_closed(body) != 0) {
                vk_body_to_1d(body);
                // Runs after the conversion, on faces that are already single-sided; check_outcome
                // makes a failure here fail the whole frame.
                check_outcome(api_fix_lumps_shells(body));
            }
        });
    });
}
