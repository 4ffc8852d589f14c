#pragma once
// The part of the coincident-face pass that follows a face onto the
// SURFACE of a coincident neighbour.

class FACE;

// Carries every pcurve of the face, made on the surface the face had (the
// one each pcurve holds), over to the face's current surface by the map
// between their parameters, checked along the whole pcurve; a pcurve the
// map does not carry is fitted afresh where the kernel needs one and
// dropped otherwise. false when one that is needed could not be made.
bool zm_carry_face_pcurves(FACE* face);
