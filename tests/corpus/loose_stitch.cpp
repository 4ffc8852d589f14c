#include "tests/corpus/loose_stitch.hpp"

#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/heal_api/heal_stitcher.hpp"
#include "heal/veviruza/heal_api/init_body.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"

namespace corpus {

// Through the stitcher, as a user of the stitch API stitches: the core
// stitch with its finishing steps (gaps left in the geometry become
// tolerant edges and vertices, the lumps and shells are sorted out), and
// with the API's own cap on the edge comparisons' fit test. Faces that lie
// on one surface stay apart: the rows judge the stitch against the solid
// the faces came from, which keeps such faces.
loose_stitch stitch_loose_faces(BODY*& body) {
    loose_stitch done;
    heal_stitcher stitcher(body, -1.0);
    stitcher.set_merge_faces(0, 1, 0);
    const int stitched = stitcher.do_stitch();
    if (const ATTRIB_ZM_AGGR_STITCH* stitch =
            find_aggr_stitch(stitcher.get_body_to_be_stitched())) {
        done.max_tolerance = stitch->get_anal_stitch_results().max_tol;
    }
    body = stitcher.get_stitch_result();
    if (stitched == 0 || stitcher.stitch_failed() != 0 || stitcher.stitch_interrupted() != 0) {
        done.result = outcome(kernel_api_error_code(kernel_api_error::API_FAILED));
    }
    return done;
}

loose_stitch stitch_loose_faces_in_phases(BODY*& body) {
    loose_stitch done;
    done.result = api_zm_init_body_for_healing(body);
    if (!done.result.ok()) {
        return done;
    }
    // One frame: a failing phase leaves the body as it was read.
    done.result = api_frame(bb_type::api, [&] {
        ntq_anal_stitch_results analysed;
        zm_analyze_stitch(body, &analysed);
        done.max_tolerance = analysed.max_tol;
        zm_calculate_stitch(body);
        zm_fix_stitch(body);
        zm_repair_stitch(body);
    });
    const outcome ended = api_zm_end_body_for_healing(body);
    if (done.result.ok()) {
        done.result = ended;
    }
    return done;
}

}  // namespace corpus
