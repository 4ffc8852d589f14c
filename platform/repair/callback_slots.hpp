#pragma once
// The data-exchange repair library's callback slots, for the healing
// component's functions of these names. Each starts null; the component
// fills them at its first start and never clears them. The library calls
// none of them but the vertex-blend slot, from api_convert_vbl_to_patches
// (vertex_blends.hpp), whose work the component holds: its own operations
// of the same kind as the others would otherwise cycle through the
// component.

#include "platform/base/errors.hpp"
#include "platform/base/surface_type.hpp"

class ENTITY;
class ENTITY_LIST;
class BODY;
class FACE;
class SHELL;
class surface;

using remove_sliver_fn = outcome (*)(FACE*, double);
using split_vbl_surf_fn = int (*)(FACE*, BODY*&, int);
using fix_shell_orient_fn = outcome (*)(SHELL*);
using check_solid_orient_fn = outcome (*)(ENTITY*);
using remove_degenerate_faces_fn = outcome (*)(ENTITY*, int&, double, double, double);
using surface_smoothening_fn = int (*)(surface const*, surface*&, double, double, bool&);
using simplify_entity_geometry_fn = outcome (*)(ENTITY*, int, int, double, ENTITY_LIST*, double);
using face_can_be_simplified_fn = int (*)(FACE*, QOR::surface_type&);

extern remove_sliver_fn remove_sliver_callback;
extern split_vbl_surf_fn split_vbl_surf_to_npatches_v211_callback;
extern fix_shell_orient_fn api_fix_shell_orient_callback;
extern check_solid_orient_fn api_check_solid_orient_callback;
extern remove_degenerate_faces_fn api_remove_degenrate_faces_callback;
extern surface_smoothening_fn do_surface_smoothening_callback;
extern simplify_entity_geometry_fn api_simplify_entity_geometry_callback;
extern face_can_be_simplified_fn FaceCanBeSimplifiedCallback;
