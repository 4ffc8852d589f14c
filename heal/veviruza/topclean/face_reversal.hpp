#pragma once
// Turning a face over in place.

class FACE;

// Flips the face's sense and, in every loop, each coedge's sense, swaps its
// next and previous coedges and negates its pcurve; a pcurve that other
// coedges use too is replaced on this coedge by a negated copy, so that they
// keep theirs. Every change goes through the kernel's setters. Answers 1, or
// 0 for no face.
int reverse_face_and_loops(FACE* face);
