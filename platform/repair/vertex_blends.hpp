#pragma once
// Vertex-blend faces to spline patches.
//
// The conversion itself lives in the healing component, behind the callback
// slot split_vbl_surf_to_npatches_v211_callback; this operation finds the
// faces it applies to and hands each one over. It is the one operation of
// the library that calls a slot.

#include "platform/base/errors.hpp"

class BODY;

// Calls the slot with (face, body, force) for every face of the body whose
// surface is a vertex blend (a spline defined by VBL_SURF); what the slot
// answers is its own matter. A body without such faces succeeds unchanged;
// one with such faces while the slot is empty answers "not performed"
// (toputil/not_performed.hpp) unchanged. The int and the double are accepted
// as callers pass them (0, -1.0).
outcome api_convert_vbl_to_patches(BODY* body, int force, int flag = 0, double tol = -1.0);
