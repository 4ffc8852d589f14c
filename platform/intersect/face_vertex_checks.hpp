#pragma once
// Faces that touch a face only at a vertex.

#include "platform/base/function_ref.hpp"

class CHECK_ENTITY;
class ENTITY;
class ENTITY_LIST;
class FACE;

// Whether some other face meets the face at a vertex without sharing an
// edge with it (a pinch the stitcher must not close across). `touching`,
// when given, receives those faces, each once, in the model's order of
// faces. The checker argument is accepted as callers pass it (null) and not
// used.
bool vk_check_face_shared_vertex(FACE* face, CHECK_ENTITY* checker = nullptr,
                                 ENTITY_LIST* touching = nullptr);

// The same answer for every face of `owner` at once, visited in the
// owner's order of faces with the faces touching it (possibly none), in one
// pass over the faces' vertices: asking face by face scans all faces for
// each, which on a stitched body of many faces costs their square.
void vk_for_each_face_shared_vertex(
    ENTITY* owner, QOR::function_ref<void(FACE* face, const ENTITY_LIST& touching)> visit);
