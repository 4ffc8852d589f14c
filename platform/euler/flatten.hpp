#pragma once
// Flattening: faces hang directly under their shells, without subshells.

#include "platform/base/errors.hpp"
#include "platform/kernel/topology.hpp"

// Every face under the shell's subshells moves into the shell's own face
// list (after its faces, in gathering order), and the subshells are lost.
// A shell without subshells is left as it is.
void flatten_shell(SHELL* shell);
// flatten_shell on every shell of the body.
void flatten_body(BODY* body);
// The same in an API frame.
outcome api_flatten_body(BODY* body);

// Collapses the coedge's edge: the edge goes with its end vertex, whose edge
// ends move to the start vertex (kill_degen_edge_vertex).
void kdev(COEDGE* coedge);
