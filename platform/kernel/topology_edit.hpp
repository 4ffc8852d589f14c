#pragma once
// Structural changes of topology: deleting downward, taking lumps and loops
// out, building faces into a body, and the body transform.

#include "platform/base/errors.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// Takes the entity out of its owner's chain and loses it with the
// subordinate topology and geometry that nothing else uses: an edge still
// used by a coedge outside, or a vertex still at an edge outside, stays and
// loses only its links to what goes. Geometry uses are released.
void delete_entity(ENTITY* e);

// The same inside an API frame. The two names are one function.
outcome api_del_entity(ENTITY* e);
outcome api_delent(ENTITY* e);

// Takes a lump out of its body's chain and deletes it (an emptied lump).
void remove_lump(LUMP* lump);
// Takes a loop out of its face's chain and deletes it with its coedges.
void remove_loop(LOOP* loop);
// Takes a loop out of its face's chain without deleting it.
void link_out_loop(LOOP* loop);
// Deletes a loop that is no longer in a face.
void delete_loop(LOOP* loop);
// Takes a loop out of its face; the caller deletes it (api_delent).
void extract_loop(LOOP* loop);
// Takes a face out of its shell's chain without deleting it.
void link_out_face(FACE* face);

// Builds the faces into `body` (a new body when null) as one lump with one
// shell that holds them; each face is taken out of its old shell first.
outcome api_mk_by_faces(BODY* body, const ENTITY_LIST& faces, BODY*& out);

// Takes a loose face out of its body into a new body of its own; a face that
// shares edges with others is refused, so that no two bodies share topology.
outcome api_unhook_face(FACE* face, BODY*& new_body);

// Bodies carry no transform, so there is nothing to bake in: success.
outcome api_change_body_trans(BODY* body, const QOR::transf* t = nullptr, int keep_shear = 0);
void change_body_trans(BODY* body, const QOR::transf* t = nullptr, int keep_shear = 0);
