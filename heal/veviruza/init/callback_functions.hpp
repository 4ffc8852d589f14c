#pragma once
// The component's functions that start-up stores into the sibling
// libraries' callback slots, each with exactly the type of its slot.
//
// The slots stay filled after the last stop, so each function first checks
// that the component is started: when it is not, an outcome function answers
// the kernel's general failure saying so (heal_not_started_failure) and an
// int function answers 0, both without touching the model.
//
// Where the work behind a function belongs to a part of the component that
// is not built yet (simplification, smoothing, the healing operations, the
// interface functions), it checks its entity as the real one would and then
// answers a failed outcome carrying an operation_not_performed record that
// names the operation and why (heal_not_performed_failure), or 0 for an int
// function ("nothing done"). It never answers plain success for work it did
// not do, and it changes nothing. When such work is built in the files of
// its own family, the function moves there, declaration and all, and the
// slot table (install_callbacks.cpp) takes it from there.

#include <cstdint>

#include "platform/base/errors.hpp"
#include "platform/base/surface_type.hpp"

class BODY;
class curve;
class EDGE;
class ENTITY;
class ENTITY_LIST;
class FACE;
class intcurve;
class SHELL;
class surface;
class VERTEX;

// The failure of a function behind a slot called while the component is
// stopped.
outcome heal_not_started_failure(const char* operation);
// The failure of a function whose work is not built yet: the kernel's
// general failure with an operation_not_performed record.
outcome heal_not_performed_failure(const char* operation, const char* reason);
// Whether the outcome is such a failure.
bool is_heal_not_performed(const outcome& result);

namespace QOR_HEALER {

// Repairs the vertex-edge links of the entity and counts the repairs in
// `count`: the topology utilities' own repair (it never calls back), or,
// for older behaviour versions, the component's own link repair in a frame.
outcome api_fix_edge_group(ENTITY* entity, int& count);
// Moves everything that uses old_vertex onto new_vertex inside an API frame;
// vertices that are the same, or lie in different shells or wires, succeed
// without change.
outcome api_replace_vertex_direct(VERTEX* old_vertex, VERTEX* new_vertex);

// Not built yet: they answer heal_not_performed_failure.
outcome api_remove_sliver_face(FACE* face, double tolerance);
outcome api_fix_shell_orient(SHELL* shell);
outcome api_check_solid_orient(ENTITY* body);
outcome api_remove_degenrate_faces(ENTITY* entity, int& count, double tolerance,
                                   double sliver_tolerance, double third_tolerance);
outcome api_simplify_entity_geometry(ENTITY* entity, int faces, int edges, double tolerance,
                                     ENTITY_LIST* simplified, double pcurve_tolerance);

}  // namespace QOR_HEALER

namespace TRV_HEAL {

// The one-call healing of an entity; not built yet.
outcome heal(ENTITY*& entity, double tolerance, std::uint64_t count, FACE** const faces,
             bool first_switch, bool second_switch);

}  // namespace TRV_HEAL

// Replaces the edge's spline curve by a line or circle within the tolerance
// (the kernel's curve simplification); 1 when it did, 0 when nothing simpler
// fits or the edge has no spline curve.
int simplify_edge_geometry_callback_impl(EDGE* edge, double tolerance);

// Not built yet: the outcome forms answer heal_not_performed_failure, the int
// forms 0 with their out-arguments untouched.
outcome zm_make_tolerant_edges_and_vertices_v211(ENTITY* entity, int& edges_made,
                                                 int& vertices_made, double tolerance, int a,
                                                 int b);
int zm_make_tolerant_edge_v211(EDGE* edge, double tolerance, int a, int b);
int zm_split_vbl_surf_to_npatches(FACE* face, BODY*& body, int force);
int simplify_curve_geometry_callback_impl(intcurve* original, curve*& result, double tolerance);
int do_surface_smoothening(surface const* original, surface*& result, double first_tolerance,
                           double second_tolerance, bool& changed);
int FaceCanBeSimplified(FACE* face, QOR::surface_type& type);
