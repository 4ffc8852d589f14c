#pragma once
// Lumps and shells: combining bodies, separating shells and lumps, and
// removing empty ones.

#include <vector>

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

// The faces split into sets connected through shared edges (an edge whose
// coedges lie on two of the faces joins them; faces touching only at a
// vertex are apart). Sets in the order of their first face in `faces`, each
// in the order of `faces`.
std::vector<ENTITY_LIST> face_connected_components(const ENTITY_LIST& faces);

// The shell's faces: its own list, then each subshell's own list, the
// subshells in gathering order (children included at any depth).
void faces_of_shell(SHELL* shell, ENTITY_LIST& out);

// Appends a face to the shell's own face list, out of wherever it was.
void move_face_to_shell(FACE* face, SHELL* shell);
// Appends a shell to the lump's chain, out of its old lump.
void move_shell_to_lump(SHELL* shell, LUMP* lump);
// Appends a lump to the body's chain, out of its old body.
void move_lump_to_body(LUMP* lump, BODY* body);

// Every lump and wire of `from` moves into `into`, keeping its topology and
// attributes (bodies carry no transform, so there is none to apply); the
// emptied `from` is lost, so that nothing keeps a body without content.
// Refused for the same body twice.
outcome api_combine_body(BODY* from, BODY* into);

// Shells without faces are taken out of their lumps and lost.
void remove_empty_shells(BODY* body);
// Lumps without shells are taken out of the body and lost.
void remove_empty_lumps(BODY* body);

// Splits every shell into its face-connected sets: the first set stays, each
// other set moves into a new shell of the same lump.
void topt_separate_body_shells(BODY* body);
// Gives every shell after the first of a lump a lump of its own. With the
// flag 0 and no data, as callers pass them, no containment is tested.
void topt_separate_body_lumps(BODY* body, int test_containment = 0, void* data = nullptr);
