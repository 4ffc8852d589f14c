#pragma once
// What the evening-out steps share among their two files.

class ENTITY_LIST;
class FACE;
class SURFACE;

// The face's current surface when it holds a geometry value, else null.
SURFACE* zm_regular_face_surface(FACE* face);

// Appends the SURFACEs of the out-nodes of the surface's tangency-graph
// node, in the node's order; false (nothing appended) when the surface has
// no node.
bool zm_out_node_surfaces(const SURFACE* surface, ENTITY_LIST& surfaces);
