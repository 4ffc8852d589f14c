#pragma once
// Sheets made from faces: detached copies of faces, each in a sheet body of
// its own.

#include "platform/base/errors.hpp"

class BODY;
class FACE;
class HISTORY_STREAM;

// A copy of the face, with copies of all its topology and geometry and no
// link to the original model, as the only face of a new sheet body (one
// lump, one shell, double-sided).
BODY* sheet_from_face_copy(FACE* face);

// Copies each of the `count` faces into a sheet body of its own and hands
// the bodies to `stream` (which then owns them, outside the model's
// history, so that a roll-back of the caller's frame leaves them); without
// a stream the caller owns them. `body` is the last sheet made; its first
// face is the copy of the last face.
outcome api_sheet_from_ff_to_error_stream(int count, FACE* const* faces, BODY*& body,
                                          HISTORY_STREAM* stream);
