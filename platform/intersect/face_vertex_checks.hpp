#pragma once
// Faces that touch a face only at a vertex.

class CHECK_ENTITY;
class ENTITY_LIST;
class FACE;

// Whether some other face meets the face at a vertex without sharing an
// edge with it (a pinch the stitcher must not close across). `touching`,
// when given, receives those faces, each once, in the model's order of faces. The checker argument
// is accepted as callers pass it (null) and not used.
bool vk_check_face_shared_vertex(FACE* face, CHECK_ENTITY* checker = nullptr,
                                 ENTITY_LIST* touching = nullptr);
