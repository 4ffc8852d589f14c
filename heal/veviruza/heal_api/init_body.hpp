#pragma once
// Marking a body for healing and ending it. Every healing run starts on a
// body that carries fresh aggregates and ends with the body free of healing
// attributes, so that nothing one run cached misleads the next.

#include "platform/base/errors.hpp"

class BODY;

// Removes what an earlier run left and attaches a fresh stitch aggregate and
// a fresh geometry-building aggregate, inside an API frame.
outcome api_zm_init_body_for_healing(BODY* body);
// Removes every healing attribute of the body, inside an API frame; a closed
// body marked double-sided then becomes single-sided with its lumps and
// shells fixed.
outcome api_zm_end_body_for_healing(BODY* body);
// A body whose first face is double-sided and which has no free edge
// becomes single-sided.
void zm_make_closed_body_single_sided(BODY* body);
