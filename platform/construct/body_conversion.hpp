#pragma once
// Body reversal and the one- and two-sided conversions. Each backs up what
// it changes, so that a frame around it rolls it back exactly; none
// changes geometry values except by negating pcurves.

#include "platform/base/errors.hpp"

class BODY;
class FACE;

// Turns the body inside out: every face's sense flips, and every loop runs
// the other way, each coedge with its sense flipped and its pcurve negated.
// Reversing twice restores the body.
outcome api_reverse_body(BODY* body);
// The same on one face and its loops.
void reverse_face_kern(FACE* face);

// Makes every face single-sided (a closed double-sided sheet becomes a
// solid whose lumps and shells can then be regrouped).
void vk_body_to_1d(BODY* body);
// Marks the body two-dimensional: every face double-sided, with both sides
// outside.
outcome api_body_to_2d(BODY* body);
