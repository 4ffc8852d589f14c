#pragma once
// Stitching a body of loose faces as a user of the stitch API does: the
// body marked for healing, the automatic stitch (the stitch aggregate's
// analyse, calculate, fix and repair phases with the stitch's own default
// tolerances, those its analysis derives from the input), then the end of
// healing, which makes a closed body single-sided. Shared by the corpus
// acceptance rows and the stitch benchmark, so that both judge the same
// stitch.

#include "platform/base/errors.hpp"

class BODY;

namespace corpus {

struct loose_stitch {
    // The first failure of marking, stitching or ending the healing.
    outcome result;
    // The largest tolerance the stitch analysis allowed the input.
    double max_tolerance = 0.0;
};

// `body` may be replaced by the stitch.
loose_stitch stitch_loose_faces(BODY*& body);

// The stitch aggregate's four phases alone, in one frame, without the core
// stitch's finishing steps: for telling where the time of the whole stitch
// goes.
loose_stitch stitch_loose_faces_in_phases(BODY*& body);

}  // namespace corpus
