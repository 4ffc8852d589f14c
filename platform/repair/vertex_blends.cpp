/*
 * Collects the faces of a body whose surface is a vertex-blend spline and passes them one by one
 * to the conversion callback. The work runs inside one API frame, whose result is replaced when
 * there are blends but no callback to convert them.
 */
#include "platform/repair/vertex_blends.hpp"

#include "platform/geom/spline.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/callback_slots.hpp"
#include "platform/toputil/not_performed.hpp"

namespace {

// The spline test comes first because the cast and the subtype comparison hold only for a SPLINE
// surface; other surfaces answer false without being cast.
bool is_vertex_blend_face(const FACE* face) {
    const SURFACE* s = face->geometry();
    return is_SPLINE(s) && static_cast<const SPLINE*>(s)->equation().subtype() == VBL_SURF::id();
}

}  // namespace

outcome api_convert_vbl_to_patches(BODY* body, int force, int, double) {
    return api_frame(bb_type::api, [&](outcome& result) {
        check_entity_usable(body, "api_convert_vbl_to_patches");
        // Gathered first: the slot replaces the faces it converts.
        ENTITY_LIST faces;
        get_faces(body, faces);
        ENTITY_LIST blends;
        for (int at = 0; ENTITY* face = faces.next_from(at); ++at) {
            if (is_vertex_blend_face(static_cast<FACE*>(face))) {
                blends.add(face);
            }
        }
        if (blends.iteration_count() == 0) {
            return;
        }
        // Tested only once a blend is known to exist, so an empty slot does not matter to a body
        // that needs no conversion.
        if (split_vbl_surf_to_npatches_v211_callback == nullptr) {
            result =
                not_performed("api_convert_vbl_to_patches", "no component converts vertex blends");
            return;
        }
        for (int at = 0; ENTITY* face = blends.next_from(at); ++at) {
            // The list was filled before the first call, so a face in it may have been lost during
            // an earlier conversion.
            if (!face->is_lost()) {
                BODY* owner = body;
                split_vbl_surf_to_npatches_v211_callback(static_cast<FACE*>(face), owner, force);
            }
        }
    });
}
