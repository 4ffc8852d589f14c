// The face-loop check: the loop findings of the entity checker on one face.

#include "platform/intersect/containment.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology.hpp"

namespace {

bool is_loop_finding(CKID id) {
    return id == CKID_open_loop || id == CKID_loop_links || id == CKID_coedges_apart ||
           id == CKID_loop_self_intersects || id == CKID_loops_cross || id == CKID_loop_backwards;
}

}  // namespace

// The code is cleared before anything can raise. Zero is also the code of a backwards loop, so
// only the outcome tells that finding from a face without any.
outcome api_check_face_loops(FACE* face, int* result, int) {
    if (result != nullptr) {
        result[0] = 0;
    }
    return api_frame(bb_type::none, [&](outcome& answer) {
        if (face == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_check_face_loops", "no face");
        }
        CHECK_ENTITY checker(face);
        check_outcome(checker.compute());
        // -1 means no loop finding yet and 0 only backwards loops so far.
        int worst = -1;
        for (int i = 0; i < checker.get_problem_count(); ++i) {
            const CKID id = checker.get_problem(i)->get_id();
            if (!is_loop_finding(id)) {
                continue;
            }
            // A broken loop outranks a backwards one: reversing it would
            // not mend it.
            const int code = id == CKID_loop_backwards ? 0 : static_cast<int>(id);
            // The first positive code stays. A backwards loop followed by an open one gives 0,
            // then CKID_open_loop, and later findings change nothing.
            if (worst <= 0) {
                worst = code;
            }
        }
        if (worst < 0) {
            return;
        }
        // A caller that passes no result still gets the failed outcome.
        if (result != nullptr) {
            result[0] = worst;
        }
        answer = outcome(intersect_error_code(intersect_error::CHECK_FAILED));
    });
}
