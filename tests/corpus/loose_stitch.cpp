#include "tests/corpus/loose_stitch.hpp"

#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/heal_api/init_body.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "platform/kernel/api_frame.hpp"

namespace corpus {

loose_stitch stitch_loose_faces(BODY*& body) {
    loose_stitch done;
    done.result = api_zm_init_body_for_healing(body);
    if (!done.result.ok()) {
        return done;
    }
    // The stitch aggregate's four phases in one frame: a failing phase
    // leaves the body as it was read.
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
