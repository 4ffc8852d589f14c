#pragma once
// Area properties of faces, and the message module of mass-property
// failures (used by the constructor's mass properties as well).

#include "platform/base/errors.hpp"

class FACE;

namespace massprop_error {
inline constexpr int INVALID_ARGUMENT = 0;
inline constexpr int NO_GEOMETRY = 1;
inline constexpr int ENGINE_FAILURE = 2;
inline constexpr int NOT_COMPUTED = 3;
inline constexpr int BAD_ACCURACY = 4;
inline constexpr int NOT_A_BODY_OR_FACE = 5;
inline constexpr int NO_FACES = 6;
inline constexpr int VOLUME_OF_SHEET = 7;
// The solid is inside out: its signed volume is not positive.
inline constexpr int INSIDE_OUT = 8;
inline constexpr int DEGENERATE = 9;
// A shell of the body is open: it encloses no volume.
inline constexpr int OPEN_SHELL = 10;
}  // namespace massprop_error

// The module "intersect/massprop".
const message_module& get_intersct_massprop_errmod();
err_mess_type massprop_error_code(int position);
[[noreturn]] void massprop_raise(int position, const char* where, const char* detail = nullptr);

// The signed area of the face: positive when its outer loop runs
// counter-clockwise about the face normal, negative for a face whose loops
// run the wrong way about it. `accuracy` is relative; the engine's
// integration meets or betters it. Raises a mass-property error for a face
// without geometry.
double ent_area_prop(FACE* face, double accuracy = 0.001);
