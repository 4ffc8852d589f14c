#pragma once
// Merging lumps and shells, and moving a shell between lumps.

#include "platform/kernel/topology.hpp"

// The second lump's shells move into the first (after its own), the
// attributes are told (merge_owner) and the second lump is removed.
void vk_merge_lumps(LUMP* first, LUMP* second);

// The second shell's faces, its own and those under its subshells, move
// directly into the first shell's face list; the attributes are told and the
// second shell is removed with its emptied subshells.
void vk_merge_shells(SHELL* first, SHELL* second);

// Moves the shell into the lump, out of its old lump (which may be left
// empty for the caller to remove).
void transfer_shell(SHELL* shell, LUMP* lump);
