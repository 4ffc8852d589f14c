/*
 * Stitches the open edges of one body and keeps a status of how it went. The run is judged by
 * counting free edges before and after the core stitch, and by the stitch aggregate when the two
 * counts agree. The healing attributes stay on the body after do_stitch, because the search for
 * unstitched edges reads them. They go when the result is handed over or the stitcher is
 * destroyed, so that search has to come before get_stitch_result. The faces found by the lump-lump
 * check are kept as well, for the rich error.
 */
#include "heal/veviruza/heal_api/heal_stitcher.hpp"

#include <utility>
#include <vector>

#include "heal/veviruza/SDK/stitch_rich_error.hpp"
#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/heal_api/azmstch.hpp"
#include "heal/veviruza/heal_api/init_body.hpp"
#include "heal/veviruza/heal_api/qor_healer_stitch.hpp"
#include "heal/veviruza/stitch/stch_utl.hpp"
#include "platform/base/debug.hpp"
#include "platform/base/options.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/sheets_from_faces.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/lumps_shells.hpp"
#include "platform/toputil/lumps_shells.hpp"

namespace {

// A missing coedge counts as not free, so callers need no null test of their own first.
bool is_free_coedge(const COEDGE* coedge) {
    return coedge != nullptr && coedge->partner_or_null() == nullptr;
}

// A free edge as the stitcher counts it, wire coedges aside.
bool is_counted_free_edge(const EDGE* edge) {
    // The order matters: is_free_coedge also rejects a null coedge, which makes the wire() call
    // after it possible.
    return edge->geometry() != nullptr && is_free_coedge(edge->coedge()) &&
           edge->coedge()->wire() == nullptr;
}

// Runs a step whose frame raises an interrupt again, turning the interrupt
// into the failed outcome the status reads; other errors pass on.
template <class Step>
outcome interrupt_as_outcome(Step&& step) {
    try {
        return step();
    } catch (const obri_exception& e) {
        if (!is_interrupt_error(e.error_number())) {
            throw;
        }
        // The interrupt now travels as an outcome, so the pending error is cleared; left set, it
        // would still stand after being handled.
        set_pending_error(no_pending_error);
        return outcome(e.error_number(), e.info());
    }
}

// The square orders edges just as the length would and saves the root. A closed edge, whose ends
// coincide, gives 0 and sorts last.
double squared_chord(const EDGE* edge) {
    return (edge->end_pos() - edge->start_pos()).len_sq();
}

// The body's edges with a curve whose first coedge has no partner coedge,
// longest chord first. The exchange sort is the order callers have always
// seen: equal chords stay in the order its swaps leave them.
std::vector<EDGE*> open_edges_longest_first(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    std::vector<std::pair<EDGE*, double>> open;
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        EDGE* edge = static_cast<EDGE*>(e);
        // Wire coedges are let through here, unlike in is_counted_free_edge, so this list can be
        // longer than the free edge count.
        if (edge->geometry() != nullptr && is_free_coedge(edge->coedge())) {
            open.emplace_back(edge, squared_chord(edge));
        }
    }
    // Not a stable sort, so std::stable_sort would change the result. With squared chords A=1,
    // B=1, C=4, the first pass swaps A and C and leaves C, B, A: the equal A and B come out
    // reversed. The order decides which edge seeks a partner first.
    for (std::size_t i = 0; i + 1 < open.size(); ++i) {
        for (std::size_t j = i + 1; j < open.size(); ++j) {
            if (open[j].second > open[i].second) {
                std::swap(open[i], open[j]);
            }
        }
    }
    std::vector<EDGE*> result;
    result.reserve(open.size());
    for (const auto& entry : open) {
        result.push_back(entry.first);
    }
    return result;
}

// The sheet copy of a face in the error stream, and the copy's face.
FACE* copy_face_to_stream(FACE* face, HISTORY_STREAM* stream) {
    BODY* sheet = nullptr;
    // A failed copy has to leave here, since the next line follows the sheet pointer without a
    // test.
    check_outcome(api_sheet_from_ff_to_error_stream(1, &face, sheet, stream));
    return sheet->lump()->shell()->first_face();
}

}  // namespace

int heal_stitcher_free_edge_count(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    int count = 0;
    for (int at = 0; ENTITY* e = edges.next_from(at); ++at) {
        if (is_counted_free_edge(static_cast<EDGE*>(e))) {
            ++count;
        }
    }
    return count;
}

// The guard is created even for a null body, so get_stitch_result can use body_guard_ without
// testing it.
heal_stitcher::heal_stitcher(BODY* body, double tolerance)
    : body_(body), stitching_tolerance_(tolerance) {
    body_guard_.reset(QOR_NEW safe_entity_ptr(body_));
}

// With a count of 0 the body stays null and do_stitch returns 1 without doing anything. Combining
// starts at index 1 because bodies[0] is the target.
heal_stitcher::heal_stitcher(std::size_t count, BODY* const* bodies, double tolerance)
    : body_(count >= 1 ? bodies[0] : nullptr), stitching_tolerance_(tolerance) {
    for (std::size_t i = 1; i < count; ++i) {
        const outcome combined = api_combine_body(bodies[i], body_);
        if (!combined.ok()) {
            // The body is left out of the stitch; say so where a caller can
            // see it, since the outcome goes no further.
            debug_printf("heal_stitcher: body %zu not combined: %s\n", i,
                         combined.error_identifier());
        }
    }
    body_guard_.reset(QOR_NEW safe_entity_ptr(body_));
}

// Works only on a body still held: after get_stitch_result body_ is null and nothing is touched.
// It just detaches the attributes; turning a closed sheet body single-sided is left to
// get_stitch_result.
heal_stitcher::~heal_stitcher() {
    try {
        if (BODY* body = live_body()) {
            api_frame(bb_type::api, [body] { zm_detach_healing_attribs(body); });
        }
    } catch (...) {
        // A destructor must not throw; an interrupt here has nothing left to
        // stop, and the attributes then stay on a body the caller owns.
        set_pending_error(no_pending_error);
    }
}

BODY* heal_stitcher::live_body() const {
    if (body_ == nullptr || !body_guard_ || !body_guard_->alive()) {
        return nullptr;
    }
    return body_;
}

void heal_stitcher::set_merge_faces(int merge, int flag2, int flag3) {
    merge_faces_ = merge;
    merge_flag2_ = flag2;
    merge_flag3_ = flag3;
}

int heal_stitcher::do_stitch() {
    // Below this version the flags are not cleared, so a second run on the same stitcher adds to
    // those of the first.
    if (!version_below(bv::v2210400)) {
        initialize_stitching_status();
    }
    const double resabs = QOR::get_resabs();
    // Raises a tolerance smaller in magnitude than resabs. With resabs at 1e-6, 1e-7 becomes 1e-6,
    // while -0.01 stays as it is because the magnitude is compared. The raised value is stored and
    // is what get_stitching_tolerance then returns.
    if (!version_below(bv::v2210300) && resabs > std::abs(stitching_tolerance_)) {
        stitching_tolerance_ = resabs;
    }
    // Sets the option for the rest of this function and puts the old value back on every way out.
    // It must follow the raise above to carry the final tolerance.
    context_option_saver<double> max_stitch_tol(get_zm_max_stitch_tol(), stitching_tolerance_);
    if (body_ == nullptr) {
        return 1;
    }
    ENTITY_LIST wires;
    get_wires(body_, wires);
    // From this version on a body with wires is refused before anything in it is changed.
    if (!version_below(bv::v2200100) && wires.iteration_count() > 0) {
        status_.failed = 1;
        return 0;
    }
    const int free_before = heal_stitcher_free_edge_count(body_);
    if (free_before == 0) {
        status_.already_stitched = 1;
        // A body without free edges skips the core stitch and only has its lumps and shells put in
        // order.
        const outcome fixed = interrupt_as_outcome([&] { return api_fix_lumps_shells(body_); });
        if (is_sdk_interrupt(fixed)) {
            status_.interrupted = 1;
        }
    } else {
        run_core_stitch(free_before);
    }
    // An interrupted run also returns 1, so a caller has to read stitch_interrupted to tell it
    // from a finished one.
    return status_.failed != 0 ? 0 : 1;
}

void heal_stitcher::run_core_stitch(int free_edges_before) {
    // The 0 for end_healing keeps the attributes on the body; the aggregate lookup below and
    // get_unstitched_edges depend on them.
    const outcome stitched = interrupt_as_outcome([&] {
        return api_zm_core_stitch(body_, make_tedges_, 0, merge_faces_, merge_flag2_, merge_flag3_,
                                  torus_sphere_healing_, heal_overlaps_);
    });
    status_.core_stitch_called = 1;
    if (!stitched.ok()) {
        (is_sdk_interrupt(stitched) ? status_.interrupted : status_.failed) = 1;
        return;
    }
    // Checked only after a successful stitch. The two faces land in members, where
    // add_lump_lump_intersect_error and lump_lump_intersect_failed find them.
    if (lump_lump_check_ != 0 &&
        lump_lump_intersection_check(body_, intersect_face1_, intersect_face2_) == 1) {
        status_.lump_lump_failed = 1;
    }
    const int free_after = heal_stitcher_free_edge_count(body_);
    if (free_after == 0) {
        status_.solid = 1;
    } else if (free_after != free_edges_before || version_below(bv::v2170000)) {
        status_.sheet = 1;
    } else {
        const ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body_);
        (aggregate != nullptr && aggregate->stitch_performed() != 0 ? status_.sheet
                                                                    : status_.did_nothing) = 1;
    }
}

// Lets go of both pointer and guard, so the destructor leaves the body alone and a second call
// returns null.
BODY* heal_stitcher::get_stitch_result() {
    BODY* body = body_;
    if (body != nullptr) {
        api_zm_end_body_for_healing(body);
    }
    body_ = nullptr;
    body_guard_->reset();
    return body;
}

outcome heal_stitcher::get_unstitched_edges(
    double tolerance, QOR::qor_array<TRV_HEAL_STITCH::unstitched_edge_pair>& pairs) {
    if (body_ == nullptr) {
        return kernel_api_failure();
    }
    if (status_.sheet == 0 && status_.did_nothing == 0) {
        return outcome();
    }
    return api_frame(bb_type::api, [&] {
        ATTRIB_ZM_AGGR_STITCH* aggregate = find_aggr_stitch(body_);
        if (aggregate != nullptr && !version_below(bv::v2210000)) {
            // Has to come before the queries below, so that they do not answer from what the
            // stitch run cached.
            aggregate->reset_cache();
        }
        ENTITY_LIST body_edges;
        get_edges(body_, body_edges);
        const std::vector<EDGE*> open = open_edges_longest_first(body_);
        // One record per open edge is the upper limit; the array is cut to the number written at
        // the end.
        pairs.resize(open.size());
        std::size_t written = 0;
        ENTITY_LIST used;
        // Each edge looks only at later, unused ones, so a pair is reported once. With A, B, C
        // where A matches C, the records are (A, C) and (B, null, -1.0); C is skipped as used, and
        // two of the three slots remain.
        for (std::size_t i = 0; i < open.size(); ++i) {
            EDGE* edge = open[i];
            if (used.contains(edge)) {
                continue;
            }
            ENTITY_LIST candidates;
            for (std::size_t j = i + 1; j < open.size(); ++j) {
                if (!used.contains(open[j])) {
                    candidates.add(open[j]);
                }
            }
            // Reset for every query: the query writes only when it finds one.
            EDGE* partner = nullptr;
            double gap = -1.0;
            QOR_HEALER::api_get_stitch_info(edge, tolerance, candidates, partner, gap);
            sdk_poll_interrupt(true);
            TRV_HEAL_STITCH::unstitched_edge_pair& record = pairs[written++];
            record = TRV_HEAL_STITCH::unstitched_edge_pair(edge, nullptr, -1.0);
            // The query can return a recorded reference edge that was not among the candidates, so
            // the partner is accepted only if it belongs to this body.
            if (partner != nullptr && body_edges.contains(partner)) {
                record = TRV_HEAL_STITCH::unstitched_edge_pair(edge, partner, gap);
                used.add(partner);
            }
        }
        pairs.resize(written);
    });
}

// Does nothing if either face was already reported, so one face in two intersections yields one
// error.
void heal_stitcher::add_lump_lump_intersect_error() {
    HISTORY_STREAM* stream = error_list_.get_error_stream();
    if (stream == nullptr || intersect_face1_ == nullptr || intersect_face2_ == nullptr ||
        error_list_.is_reported(intersect_face1_) || error_list_.is_reported(intersect_face2_)) {
        return;
    }
    FACE* copy1 = copy_face_to_stream(intersect_face1_, stream);
    FACE* copy2 = copy_face_to_stream(intersect_face2_, stream);
    // Marked only once both copies exist, so that a failed copy does not
    // keep the pair from being reported later.
    error_list_.add_reported(intersect_face1_);
    error_list_.add_reported(intersect_face2_);
    // The unique_ptr holds the error until release() passes it to the list, so an exception while
    // it is being filled does not leak it.
    auto error = std::make_unique<TRV_STITCH_RICH_ERROR>(
        TRV_STITCH_RICH_ERROR::error_lump_lump_intersection);
    stitch_rich_error_internal* record = error->get_internal();
    const TRV_RICH_ERROR_FACE face1(copy1, false);
    const TRV_RICH_ERROR_FACE face2(copy2, false);
    record->face1.set_face(face1.face());
    record->face1.set_flag(face1.flag());
    record->face2.set_face(face2.face());
    record->face2.set_flag(face2.flag());
    error_list_.add_error(error.release());
}

// On 0 the caller's two pointers are left as they were.
int heal_stitcher::lump_lump_intersect_failed(FACE*& f1, FACE*& f2) const {
    if (status_.lump_lump_failed == 0) {
        return 0;
    }
    f1 = intersect_face1_;
    f2 = intersect_face2_;
    return 1;
}
