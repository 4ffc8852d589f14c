#pragma once
// Removing one face from a body being healed.

class FACE;

// Unhooks the face from its neighbours and removes it, with the edges and
// vertices nothing else uses; when the face's body had other faces, its
// vertex-edge links are repaired afterwards (from behaviour version
// 2170000). The entities' geometry already is their current geometry (the
// geometry-building attributes keep only the old one), so it stays as it
// is. 1 when the face was removed; 0 with the model unchanged otherwise.
// Raises nothing of its own.
int ntq_remove_face(FACE* face);
