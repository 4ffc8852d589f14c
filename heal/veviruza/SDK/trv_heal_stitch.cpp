/*
 * Wraps one heal_stitcher in journalled calls. A journalled method opens a frame, writes the
 * script form of the call when the object has a journal, and then forwards to the stitcher. The
 * constructors create the stitcher that the other methods use, and the destructor releases it.
 * After a stitch the stitcher's status flags are turned into a result code, which the
 * interruptible form turns into an outcome as well. The rich error methods work on the list the
 * stitcher keeps; they report their entry but write no journal.
 */
#include "heal/veviruza/SDK/trv_heal_stitch.hpp"

#include <cstdio>
#include <string>

#include "heal/veviruza/SDK/trv_frame.hpp"
#include "heal/veviruza/heal_api/heal_stitcher.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// The qualified name of both constructors, for the report and the timer.
constexpr const char* ctor_name = "TRV_HEAL_STITCH::TRV_HEAL_STITCH";

// The last flag also closes the form: set_merge_faces(true, false, true) ends in "#t #f #t )" and
// a newline.
const char* flag_text(bool on, bool last) {
    if (last) {
        return on ? "#t )\n" : "#f )\n";
    }
    return on ? "#t " : "#f ";
}

// Defines the body under `key` in the journal and answers its name. The
// kernel's preprocess records the entry's input without naming it.
std::string preprocess_body(ContinuousJournal& journal, BODY* body, const char* key) {
    journal.preprocess(body, key);
    // Generated only when preprocess left no name, so an entity that was named already is not
    // generated again.
    if (journal.entity_name().empty()) {
        journal.generate_entity(body, key);
    }
    return journal.entity_name();
}

void journal_single_body_stitch(ContinuousJournal& journal, BODY* body, double tol) {
    // The body must have its name before the form that uses it can be written.
    const std::string name = preprocess_body(journal, body, "heal_stitch");
    qstd::qor_ostringstream text;
    text << "(define shs (trv-heal-stitch " << name << " " << tol << "))\n";
    journal.emit(text.str().c_str());
}

void journal_multi_body_stitch(ContinuousJournal& journal, std::size_t n, BODY* const* bodies,
                               double tol) {
    // Without a first body there is nothing to name, so no form is written; the constructor still
    // creates its stitcher.
    if (n == 0) {
        return;
    }
    // The form is gathered here and emitted at the end, so whatever the preprocessing of the
    // bodies writes to the journal comes ahead of it and not in its middle.
    qstd::qor_ostringstream text;
    text << "(define shs (trv-heal-stitch (list "
         << preprocess_body(journal, bodies[0], "heal_stitch0");
    for (std::size_t i = 1; i < n; ++i) {
        char name[256];
        std::snprintf(name, sizeof name, "heal_stitch%zu", i);
        // Body 0 went through preprocess_body; the others are recorded under the key and file name
        // the journal holds by now. Both are copied first, so the pointers passed stay valid even
        // if the call changes the journal's own.
        const std::string key = journal.key();
        const std::string file = journal.file_name();
        journal.preprocess_other(bodies[i], name, key.c_str(), file.c_str());
        text << " " << journal.entity_name();
    }
    text << ") " << tol << " ))\n";
    journal.emit(text.str().c_str());
}

}  // namespace

TRV_HEAL_STITCH::TRV_HEAL_STITCH(BODY* body, double tol) {
    trv_method_frame frame(ctor_name);
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        journal_single_body_stitch(*journal, body, tol);
    }
    QOR_TIMER(ctor_name);
    // The other methods use stitcher_ without a null check, so each constructor has to set it.
    stitcher_ = std::make_unique<heal_stitcher>(body, tol);
}

TRV_HEAL_STITCH::TRV_HEAL_STITCH(std::size_t n, BODY* const* bodies, double tol) {
    trv_method_frame frame(ctor_name);
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        journal_multi_body_stitch(*journal, n, bodies, tol);
    }
    QOR_TIMER(ctor_name);
    stitcher_ = std::make_unique<heal_stitcher>(n, bodies, tol);
}

TRV_HEAL_STITCH::~TRV_HEAL_STITCH() {
    trv_method_frame frame("TRV_HEAL_STITCH::~TRV_HEAL_STITCH");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        journal->emit("(trv-heal-stitch:delete shs)\n");
    }
    // Released by hand so that the stitcher is destroyed while the frame is still open; left to
    // the member's own destruction it would go after the frame had closed.
    stitcher_.reset();
}

TRV_HEAL_STITCH::stitch_result TRV_HEAL_STITCH::do_stitch() {
    trv_method_frame frame("TRV_HEAL_STITCH::do_stitch");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        journal->emit("(trv-heal-stitch:do-stitch shs)\n");
    }
    QOR_TIMER("TRV_HEAL_STITCH::do_stitch");
    // What came of the stitch is read from the stitcher's flags afterwards, not from this call.
    stitcher_->do_stitch();
    return trv_stitch_result_of(*stitcher_);
}

outcome TRV_HEAL_STITCH::do_stitch(stitch_result& result) {
    // No journal level of its own: the form it calls journals itself.
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::do_stitch");
    // Lasts until this method returns and so covers the whole nested call. The plain form called
    // directly leaves the setting alone.
    scoped_interruptible interruptible(true);
    // Stored before the outcome is made: codes 5 and 6 give the same error, and only the result
    // tells them apart.
    result = do_stitch();
    return trv_stitch_outcome_of(result);
}

BODY* TRV_HEAL_STITCH::get_stitch_result() const {
    trv_method_frame frame("TRV_HEAL_STITCH::get_stitch_result");
    // journal_of takes a non-const object, so constness is cast away for the journal lookup alone.
    if (ContinuousJournal* journal = frame.journal_of(const_cast<TRV_HEAL_STITCH&>(*this))) {
        journal->emit("(trv-heal-stitch:get-stitch-result shs )\n");
    }
    QOR_TIMER("TRV_HEAL_STITCH::get_stitch_result");
    return stitcher_->get_stitch_result();
}

outcome TRV_HEAL_STITCH::get_unstitched_edges(double tol,
                                              QOR::qor_array<unstitched_edge_pair>& pairs) {
    trv_method_frame frame("TRV_HEAL_STITCH::get_unstitched_edges");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        qstd::qor_ostringstream text;
        text << "(trv-heal-stitch:get-unstitched-edges shs " << tol << ")\n";
        journal->emit(text.str().c_str());
    }
    scoped_interruptible interruptible(true);
    QOR_TIMER("TRV_HEAL_STITCH::get_unstitched_edges");
    return stitcher_->get_unstitched_edges(tol, pairs);
}

void TRV_HEAL_STITCH::set_make_tedges(bool on) {
    trv_method_frame frame("TRV_HEAL_STITCH::set_make_tedges");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        std::string text = "(trv-heal-stitch:set-make-tedges shs ";
        text += flag_text(on, true);
        journal->emit(text.c_str());
    }
    // The stitcher takes its switches as ints, 1 for on and 0 for off.
    stitcher_->set_make_tedges(on ? 1 : 0);
}

void TRV_HEAL_STITCH::set_merge_faces(bool merge, bool flag2, bool flag3) {
    trv_method_frame frame("TRV_HEAL_STITCH::set_merge_faces");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        std::string text = "(trv-heal-stitch:set-merge-faces shs ";
        text += flag_text(merge, false);
        text += flag_text(flag2, false);
        text += flag_text(flag3, true);
        journal->emit(text.c_str());
    }
    stitcher_->set_merge_faces(merge ? 1 : 0, flag2 ? 1 : 0, flag3 ? 1 : 0);
}

void TRV_HEAL_STITCH::set_lump_lump_intersection_check(bool on) {
    trv_method_frame frame("TRV_HEAL_STITCH::set_lump_lump_intersection_check");
    if (ContinuousJournal* journal = frame.journal_of(*this)) {
        std::string text = "(trv-heal-stitch:set-lump-lump-intersection-check shs ";
        text += flag_text(on, true);
        journal->emit(text.c_str());
    }
    stitcher_->set_lump_lump_intersection_check(on ? 1 : 0);
}

double TRV_HEAL_STITCH::get_stitching_tolerance() const {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::get_stitching_tolerance");
    return stitcher_->get_stitching_tolerance();
}

std::size_t TRV_HEAL_STITCH::num_rich_errors() const {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::num_rich_errors");
    return static_cast<std::size_t>(internal_error_list()->num_errors());
}

const TRV_RICH_ERROR* TRV_HEAL_STITCH::get_nth_rich_error(std::size_t n) const {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::get_nth_rich_error");
    // The list is indexed by int, so n has to lie within the range of int.
    return internal_error_list()->get_nth_error(static_cast<int>(n));
}

outcome TRV_HEAL_STITCH::enable_new_rich_errors(HISTORY_STREAM* stream) {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::enable_new_rich_errors");
    // set_error_stream's own result is not used; the frame supplies the outcome.
    return api_frame(bb_type::api, [&] { internal_error_list()->set_error_stream(stream); });
}

HISTORY_STREAM* TRV_HEAL_STITCH::get_new_rich_error_stream() const {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::get_new_rich_error_stream");
    return internal_error_list()->get_error_stream();
}

RICH_ERROR_LIST* TRV_HEAL_STITCH::internal_error_list() const {
    report_sdk_entry_and_exit report("TRV_HEAL_STITCH::internal_error_list");
    return stitcher_->get_internal_error_list();
}

TRV_HEAL_STITCH::stitch_result trv_stitch_result_of(heal_stitcher& stitcher) {
    FACE* face1 = nullptr;
    FACE* face2 = nullptr;
    // Several flags may be set at once, and the first one tested decides: a stitch that was both
    // interrupted and failed answers 8, not 5.
    if (stitcher.stitch_interrupted() != 0) {
        return TRV_HEAL_STITCH::stitch_result_interrupted;
    }
    if (stitcher.stitch_failed() != 0) {
        return TRV_HEAL_STITCH::stitch_result_failed;
    }
    // The two faces are outputs the query demands; this function does not use them.
    if (stitcher.lump_lump_intersect_failed(face1, face2) != 0) {
        // Asking for the code has a side effect here, as the stitcher is told to add its rich
        // error. Call this function once per stitch.
        stitcher.add_lump_lump_intersect_error();
        return TRV_HEAL_STITCH::stitch_result_lump_lump_intersection;
    }
    if (stitcher.stitched_to_solid() != 0) {
        return TRV_HEAL_STITCH::stitch_result_solid;
    }
    if (stitcher.stitched_to_sheet() != 0) {
        return TRV_HEAL_STITCH::stitch_result_sheet;
    }
    if (stitcher.already_stitched() != 0) {
        return TRV_HEAL_STITCH::stitch_result_already_stitched;
    }
    if (stitcher.stitch_did_nothing() != 0) {
        return TRV_HEAL_STITCH::stitch_result_did_nothing;
    }
    return TRV_HEAL_STITCH::stitch_result_none;
}

outcome trv_stitch_outcome_of(TRV_HEAL_STITCH::stitch_result result) {
    switch (result) {
        case TRV_HEAL_STITCH::stitch_result_interrupted:
            return outcome(base_error_code(base_error::INTERRUPTED));
        case TRV_HEAL_STITCH::stitch_result_failed:
        case TRV_HEAL_STITCH::stitch_result_lump_lump_intersection:
            return outcome(kernel_api_error_code(kernel_api_error::API_FAILED));
        // Codes 0 to 4 count as success, including a stitch that did nothing or found the body
        // already stitched.
        default:
            return outcome();
    }
}
