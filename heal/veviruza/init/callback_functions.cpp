/*
 * Answers calls from sibling libraries with either real work or an explicit refusal. Outcome
 * functions test the start count first, and those that open a frame of their own check their
 * entities there before anything else. Link repair and vertex replacement go to the topclean
 * helpers or the topology utilities, and edge simplification goes to the kernel. Both kinds of
 * refusal share one error code and differ in the record attached to it.
 */
#include "heal/veviruza/init/callback_functions.hpp"

#include <memory>
#include <string>

#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/topclean/replace_vertex.hpp"
#include "heal/veviruza/topclean/vertex_edge_links.hpp"
#include "platform/base/versions.hpp"
#include "platform/geom/curve.hpp"
#include "platform/geom/fit.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/not_performed.hpp"

namespace {

bool started() {
    return heal_start_count() > 0;
}

// The whole answer of an outcome function whose work is not built yet.
outcome not_built(const ENTITY* entity, const char* operation, const char* reason) {
    if (!started()) {
        return heal_not_started_failure(operation);
    }
    return api_frame(bb_type::none, [&](outcome& result) {
        // When this check raises, the next line is not reached, so an unusable entity is not
        // reported as work not performed.
        check_entity_usable(entity, operation);
        result = heal_not_performed_failure(operation, reason);
    });
}

constexpr const char* healing_operations = "the healing operations are not built yet";
constexpr const char* simplification = "simplification is not built yet";

}  // namespace

outcome heal_not_started_failure(const char* operation) {
    return outcome(kernel_api_error_code(kernel_api_error::API_FAILED),
                   std::make_shared<error_info>(std::string(operation) +
                                                ": the healing component is not started"));
}

outcome heal_not_performed_failure(const char* operation, const char* reason) {
    return outcome(kernel_api_error_code(kernel_api_error::API_FAILED),
                   std::make_shared<operation_not_performed>(operation, reason));
}

bool is_heal_not_performed(const outcome& result) {
    // The error code cannot decide this, because a stopped component answers API_FAILED as well;
    // the type of the record does. A failure without a record gives a null pointer, which
    // dynamic_cast passes on as null, so the answer is false.
    return !result.ok() &&
           dynamic_cast<const operation_not_performed*>(result.get_error_info().get()) != nullptr;
}

namespace QOR_HEALER {

outcome api_fix_edge_group(ENTITY* entity, int& count) {
    if (!started()) {
        return heal_not_started_failure("api_fix_edge_group");
    }
    // From v2120000 on the topology utilities do the repair. The leading :: is needed because this
    // function has the same name, and an unqualified call would find it too.
    if (!version_below(bv::v2120000)) {
        return ::api_fix_edge_group(entity, count);
    }
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "api_fix_edge_group");
        zm_fix_vertex_edge_links(entity, &count);
    });
}

outcome api_replace_vertex_direct(VERTEX* old_vertex, VERTEX* new_vertex) {
    if (!started()) {
        return heal_not_started_failure("api_replace_vertex_direct");
    }
    return api_frame(bb_type::api, [&] {
        // Both vertices are checked before the replacement begins, so a bad new_vertex is noticed
        // while old_vertex is still in use everywhere.
        check_entity_usable(old_vertex, "api_replace_vertex_direct");
        check_entity_usable(new_vertex, "api_replace_vertex_direct");
        zm_replace_vertex(old_vertex, new_vertex, nullptr);
    });
}

outcome api_remove_sliver_face(FACE* face, double) {
    return not_built(face, "api_remove_sliver_face", healing_operations);
}

outcome api_fix_shell_orient(SHELL* shell) {
    return not_built(shell, "api_fix_shell_orient", healing_operations);
}

outcome api_check_solid_orient(ENTITY* body) {
    return not_built(body, "api_check_solid_orient", healing_operations);
}

outcome api_remove_degenrate_faces(ENTITY* entity, int&, double, double, double) {
    return not_built(entity, "api_remove_degenrate_faces", healing_operations);
}

outcome api_simplify_entity_geometry(ENTITY* entity, int, int, double, ENTITY_LIST*, double) {
    return not_built(entity, "api_simplify_entity_geometry", simplification);
}

}  // namespace QOR_HEALER

namespace TRV_HEAL {

outcome heal(ENTITY*& entity, double, std::uint64_t, FACE** const, bool, bool) {
    return not_built(entity, "TRV_HEAL::heal", "the interface healing functions are not built yet");
}

}  // namespace TRV_HEAL

outcome zm_make_tolerant_edges_and_vertices_v211(ENTITY* entity, int&, int&, double, int, int) {
    return not_built(entity, "zm_make_tolerant_edges_and_vertices_v211", healing_operations);
}

// The int forms that do no work need no start check: 0 is their answer whether the component is
// started or stopped.
int zm_make_tolerant_edge_v211(EDGE*, double, int, int) {
    return 0;
}

int zm_split_vbl_surf_to_npatches(FACE*, BODY*&, int) {
    return 0;
}

int simplify_curve_geometry_callback_impl(intcurve*, curve*&, double) {
    return 0;
}

// Only a spline curve can become simpler: a line or circle already is the
// simplest the kernel's simplification makes, and replacing it by its like
// would report a change that is none.
int simplify_edge_geometry_callback_impl(EDGE* edge, double tolerance) {
    if (!started() || edge == nullptr || edge->is_lost()) {
        return 0;
    }
    CURVE* geometry = edge->geometry();
    // A CURVE can exist without an equation, so has_equation is asked before equation() is used.
    if (geometry == nullptr || !geometry->has_equation() ||
        !CUR_is_intcurve(&geometry->equation())) {
        return 0;
    }
    curve* made = nullptr;
    api_simplify_curve_geometry(geometry->equation(), made, tolerance);
    // Takes ownership of the kernel's result, so the curve is deleted on both return paths.
    // Success is judged by whether made was filled, not by the outcome of the call.
    const std::unique_ptr<curve> simpler(made);
    if (simpler == nullptr) {
        return 0;
    }
    // The edge gets a new CURVE entity built from the result; the old geometry entity is not
    // edited in place.
    edge->set_geometry(make_curve(*simpler));
    return 1;
}

int do_surface_smoothening(surface const*, surface*&, double, double, bool&) {
    return 0;
}

int FaceCanBeSimplified(FACE*, QOR::surface_type&) {
    return 0;
}
