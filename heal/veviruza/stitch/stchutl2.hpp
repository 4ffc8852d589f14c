#pragma once
// The stitch bookkeeping that works on whole bodies, lumps, shells and face
// groups: moving the contents of one stitched piece into the other, counting
// the connected face groups of a body, and chaining its free edges into
// closed loops and open chains.
//
// As in the stitch queries, an edge whose stitch attribute records a
// partner counts as shared, so that a paired edge is seen as merged before
// the fix phase changes any topology.

class BODY;
class ENTITY;
class ENTITY_LIST;
class FACE;
class LUMP;
class SHELL;

// The connected face groups of an entity, by kind.
struct zm_face_group_counts {
    int solid_lumps = 0;  // closed groups, and single faces without edges
    int sheet_lumps = 0;  // groups of two or more faces with a free edge
    int free_faces = 0;   // single faces with edges
};

// -------- merging containers --------
// Each merges the second container into the first and loses the second; a
// container is never merged into itself (nothing happens, as for null).
// Attributes are told through merge_attrib. A body that one of these empties
// of lumps is lost unless it still holds wires, so a caller that keeps the
// pointer of such a body must check is_lost() afterwards.

// b2's lumps and wires move to the front of b's chains.
void zm_merge_body_into(BODY* b, BODY* b2);
// l2's shells move to the front of l's chain; l2 leaves its body.
void zm_merge_lumps(LUMP* l, LUMP* l2);
// s2's faces, subshells flattened, move to the front of s's list; s2 leaves
// its lump, and a lump left without shell leaves its body and is lost.
void zm_merge_shells(SHELL* s, SHELL* s2);
// Takes the lump out of its body's chain (the lump is not lost); the body
// is lost when it has no lump and no wire left.
void zm_remove_lump_from_body(LUMP* lump);

// -------- face groups --------

// Fills the counts of the entity's face groups (nothing for null counts).
// A larger group is a sheet lump when one of its edges has a curve and is
// not shared.
void zm_count_face_groups(ENTITY* entity, zm_face_group_counts* counts);
// Appends the face and every face reached from it across shared edges: the
// faces of every coedge around the edge, and the face of a recorded partner.
void zm_get_face_group(FACE* face, ENTITY_LIST& group);

// -------- free-edge loops --------

// Chains the entity's free edges that have a coedge. From each edge not yet
// chained, the walk goes back along its first coedge's loop, crossing every
// shared edge at a vertex to its partner's previous coedge, to the next free
// edge. A chain that comes back to its first edge is closed, as is a single
// edge whose ends are the same vertex; a chain whose walk breaks off, or
// that runs into a cycle of free edges not holding its first edge, is open.
// The edges of closed chains are appended to `closed`, those of open chains
// to `open`; count is the number of closed chains. Answers 1.
int zm_collect_free_edge_loops(ENTITY* entity, ENTITY_LIST& closed, ENTITY_LIST& open, int& count);
