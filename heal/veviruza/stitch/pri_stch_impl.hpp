#pragma once
// The stitch driver's inner pieces, for its own files and its tests.

#include "platform/base/function_ref.hpp"

class BODY;
class ENTITY_LIST;
class boxCache;
struct ntq_stitch_options;
struct ntq_stitch_results;

// One pass at *tol, as ntq_stitch_pass takes it after the list, the options
// and the results: (pass number, tol, max, previous tol, done, phase-1
// flag). 0 ends the schedule with failure.
using zm_stitch_pass_fn = QOR::function_ref<int(int, double*, double*, double*, int*, int)>;

// The two rounds of passes of the tolerance schedule, each pass handed to
// `pass`. A minimum below resabs (zero or negative: the tolerances would
// never rise) is raised to resabs and written back to *min. 0 when a pass
// failed.
int zm_run_schedule_passes(ntq_stitch_options* options, ntq_stitch_results* results, int* done,
                           double start, double* min, double* max, zm_stitch_pass_fn pass);

// Takes the bodies whose first face is the same as the first face of an
// earlier body out of the list, in the order found, into set_aside.
void zm_set_aside_duplicate_bodies(ENTITY_LIST& bodies, ENTITY_LIST& set_aside);

// The stitch of two bodies, as zm_stitch_two_bodies takes it: 1 when the
// second was merged into the first.
using zm_two_body_stitch_fn = QOR::function_ref<int(BODY*, BODY*, double, ntq_stitch_options*,
                                                    boxCache&, ntq_stitch_results*)>;

// ntq_stitch_overlapping_bodies with the stitch of two bodies given.
int zm_stitch_overlapping_bodies_with(ENTITY_LIST& bodies, double tol, ntq_stitch_options* options,
                                      ntq_stitch_results* results, zm_two_body_stitch_fn stitch);
