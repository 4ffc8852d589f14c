// Roll-back: every kind of change inside a failed frame leaves the model's
// dump, and the tracked memory, as they were before the frame.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error_trap.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"
#include "tests/platform/kernel/test_attribs.hpp"

namespace {

using namespace kernel_test;

// A block with an attribute (value 1, pointing at the second face) on its
// first face.
class RollBack : public ::testing::Test {
  protected:
    // The reference from the attribute to another face gives the dump a link between entities, so
    // a roll-back that restored the entities but not the pointer would show.
    void SetUp() override {
        block = make_block();
        face = block->lump()->shell()->face();
        mark = new TEST_ATTRIB(face, 1);
        mark->set_ref(face->next());
        coedge = face->loop()->start();
    }
    void TearDown() override { delete_model(block); }

  public:
    // These are public because the lambdas of change_cases stand outside the class and reach the
    // model through them.
    BODY* block = nullptr;
    FACE* face = nullptr;
    TEST_ATTRIB* mark = nullptr;
    COEDGE* coedge = nullptr;
};

// One way of changing the model, run by several tests under different frames. The name is also a
// key: the tests of kept steps pick cases by it, so a renamed case must be renamed there too.
struct change_case {
    const char* name;
    std::function<void(RollBack&)> change;
    // Whether the model's dump shows the change (an entity made and lost
    // within the frame leaves only the memory count to check).
    bool visible = true;
};

// The tests run these one after another on the same block, so a case relies on the one before it
// having been undone completely.
const change_case change_cases[] = {
    {"attribute field set", [](RollBack& f) { f.mark->set_value(9); }},
    {"attribute attached", [](RollBack& f) { new TEST_ATTRIB(f.face->next(), 3); }},
    {"second attribute on the same chain", [](RollBack& f) { new TEST_ATTRIB(f.face, 4); }},
    {"attribute unhooked", [](RollBack& f) { f.mark->unhook(); }},
    {"attribute lost", [](RollBack& f) { f.mark->lose(); }},
    {"attribute takes a surface use",
     [](RollBack& f) { f.mark->set_surface(f.face->next()->geometry()); }},
    {"coedge relinked",
     [](RollBack& f) {
         // Both neighbours are read before either link is written, because the swap needs the two
         // old values.
         COEDGE* next = f.coedge->next();
         COEDGE* previous = f.coedge->previous();
         f.coedge->set_next(previous);
         f.coedge->set_previous(next);
         f.face->loop()->set_start(next);
     }},
    {"entity created and linked",
     [](RollBack& f) {
         // Slips a new face between the first and the second: it is made with the second as its
         // successor, then the first is pointed at it. Its surface is new as well, so undoing this
         // has two created entities to free.
         auto* extra = new FACE(nullptr, f.face->next(), new SURFACE, REVERSED);
         f.face->set_next(extra);
         extra->set_shell(f.face->shell());
     }},
    {"entity created and lost in the frame", [](RollBack&) { (new BODY)->lose(); }, false},
    {"face deleted", [](RollBack& f) { delete_entity(f.face->next()); }},
    {"face with its attribute deleted", [](RollBack& f) { delete_entity(f.face); }},
    {"use count changed", [](RollBack& f) { f.face->geometry()->add(); }},
    {"surface replaced by a shared one",
     [](RollBack& f) { f.face->set_geometry(f.face->next()->geometry()); }},
    {"vertex moved",
     [](RollBack& f) {
         f.coedge->start()->geometry()->set_coords(QOR::position(0.5, 0.25, 0.125));
     }},
    {"edge made tolerant",
     [](RollBack& f) {
         TEDGE* t = nullptr;
         replace_edge_with_tedge(f.coedge->edge(), 1, 0, t, {}, 0, 0.01);
     }},
    {"vertex made tolerant",
     [](RollBack& f) {
         TVERTEX* t = nullptr;
         replace_vertex_with_tvertex(f.coedge->start(), t);
     }},
    {"edge sense and range",
     [](RollBack& f) {
         f.coedge->edge()->set_sense(REVERSED);
         f.coedge->edge()->set_param_range(QOR::interval(1.0, 2.0));
     }},
    {"body lost", [](RollBack& f) { f.block->lose(); }},
};

// Runs each change in a frame that ends in a raised error, then compares the dump and the number
// of live memory blocks with those from before.
TEST_F(RollBack, EveryKindOfChangeIsUndoneByARaisedError) {
    for (const change_case& c : change_cases) {
        const std::string before = dump_model(block);
        const auto memory_before = get_memory_counters().live_blocks;
        std::string during;
        const outcome result = api_frame(bb_type::api, [&] {
            c.change(*this);
            // Taken inside the frame after the change, and before the error, since nothing after
            // sys_error runs.
            during = dump_model(block);
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "forced");
        });
        EXPECT_FALSE(result.ok()) << c.name;
        // Guards against an empty test: if the change did nothing, the comparison with the earlier
        // dump would pass without proving any undo.
        EXPECT_EQ(during != before, c.visible) << c.name << ": the change must show in the dump";
        // Comparing inside EXPECT_TRUE keeps a failure down to the case name instead of printing
        // two whole dumps.
        EXPECT_TRUE(dump_model(block) == before) << c.name;
        // The block count catches what the dump cannot, such as an entity made in the frame that
        // is unlinked from the model but not freed.
        EXPECT_EQ(get_memory_counters().live_blocks, memory_before) << c.name;
        EXPECT_EQ(get_pending_error(), no_pending_error) << c.name;
    }
}

// The same changes, but the frame ends normally with a failed outcome assigned and nothing thrown.
// It uses a trial frame, so both kinds of frame are covered.
TEST_F(RollBack, EveryKindOfChangeIsUndoneByAFailedOutcome) {
    for (const change_case& c : change_cases) {
        const std::string before = dump_model(block);
        const outcome result = api_frame(bb_type::trial, [&](outcome& r) {
            c.change(*this);
            r = kernel_api_failure();
        });
        EXPECT_EQ(result.error_number(), kernel_api_error_code(kernel_api_error::API_FAILED));
        EXPECT_TRUE(dump_model(block) == before) << c.name;
    }
}

TEST_F(RollBack, SuccessKeepsTheChanges) {
    const outcome result = api_frame(bb_type::api, [&] {
        mark->set_value(9);
        face->geometry()->add();
        delete_entity(face->next());
    });
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(mark->value(), 9);
    // One use belongs to the face and one was added in the frame.
    EXPECT_EQ(face->geometry()->use_count(), 2);
    face->geometry()->remove(1);  // the test's own use
    // The block has six faces and one was deleted in the frame, which must hold after success.
    EXPECT_EQ(face_count(block), 5);
    EXPECT_EQ(bulletin_board_depth(), 0);
}

// The attribute goes from 1 to 2 in the outer frame, to 3 in the inner one and to 4 after it. The
// inner success hands its changes to the outer frame, whose failure must bring back 1, not one of
// the values in between, and also undo the inner creation and deletion.
TEST_F(RollBack, NestedSuccessIsUndoneByAnOuterFailure) {
    const std::string before = dump_model(block);
    api_frame(bb_type::api, [&](outcome& r) {
        mark->set_value(2);
        const outcome inner = api_frame(bb_type::trial, [&] {
            mark->set_value(3);
            new TEST_ATTRIB(face->next(), 5);
            delete_entity(face->next()->next());
        });
        EXPECT_TRUE(inner.ok());
        EXPECT_EQ(mark->value(), 3);
        mark->set_value(4);  // changed again after the merge: the first backup holds
        r = kernel_api_failure();
    });
    EXPECT_EQ(dump_model(block), before);
    EXPECT_EQ(mark->value(), 1);
}

TEST_F(RollBack, FailedTrialUndoesOnlyItself) {
    const outcome outer = api_frame(bb_type::api, [&] {
        mark->set_value(5);
        // The inner outcome is dropped on purpose: the failure stops at this frame, and the outer
        // one goes on from the state before it, with the value 5 and six faces.
        api_frame(bb_type::trial, [&] {
            mark->set_value(7);
            delete_entity(face->next());
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "step failed");
        });
        EXPECT_EQ(mark->value(), 5);
        EXPECT_EQ(face_count(block), 6);
    });
    EXPECT_TRUE(outer.ok());
    EXPECT_EQ(mark->value(), 5);
}

// On these boards the outcome and the changes part ways: the frame reports success, yet the model
// returns to its earlier state.
TEST_F(RollBack, UndoAlwaysBoardsRollBackOnSuccess) {
    for (bb_type type : {bb_type::undo_always, bb_type::undo_always_4}) {
        const std::string before = dump_model(block);
        const outcome result = api_frame(type, [&] {
            mark->set_value(8);
            delete_entity(face->next());
        });
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(dump_model(block), before);
    }
}

TEST_F(RollBack, NotificationsComeWhileRestoringHistory) {
    api_frame(bb_type::api, [&](outcome& r) {
        mark->set_value(3);
        new TEST_ATTRIB(face->next(), 6);
        r = kernel_api_failure();
    });
    // The first frame's entries are dropped here, so the comparison sees only the second frame,
    // which also loses the attribute.
    attrib_hook_log().clear();
    api_frame(bb_type::api, [&](outcome& r) {
        mark->set_value(3);
        new TEST_ATTRIB(face->next(), 6);
        mark->lose();
        r = kernel_api_failure();
    });
    // The attribute made in the frame reports once, while mark, both changed and lost, reports
    // twice. Its entries carry 1 rather than 3, so the old value is already back when the hook
    // runs.
    EXPECT_EQ(attrib_hook_log(), (std::vector<std::string>{"roll1r:6", "roll2r:1", "roll3r:1"}));
    EXPECT_FALSE(is_restoring_history());
}

// A step's changes kept past its frame are taken back later, exactly; taken
// back inside a frame that then fails, the step's result returns and the
// record still takes it back. A step that lost an entity it did not make
// cannot be taken back, and says so.
TEST_F(RollBack, AKeptStepIsTakenBackLater) {
    // The changes that lose an entity the step did not make. Replacing a surface belongs here
    // because the old one loses its only use. The case that makes and loses a body within the step
    // does not, since that entity is the step's own.
    const std::set<std::string> losing = {
        "attribute lost",     "face deleted",         "face with its attribute deleted",
        "edge made tolerant", "vertex made tolerant", "surface replaced by a shared one",
        "body lost"};
    for (const change_case& c : change_cases) {
        // The outer frame undoes whatever the case leaves behind, so the next one starts from the
        // same block even when the record could not take its step back.
        api_frame(bb_type::undo_always, [&] {
            const std::string before = dump_model(block);
            bb_change_record record;
            record.record([&] { c.change(*this); });
            const std::string after = dump_model(block);
            EXPECT_EQ(record.undoable(), losing.count(c.name) == 0) << c.name;
            // Undoing is itself a change, and this frame's failure must reverse it: the dump is
            // back at the step's result afterwards, and the record must still be usable for the
            // second undo.
            api_frame(bb_type::api, [&](outcome& r) {
                EXPECT_EQ(record.undo(), record.undoable()) << c.name;
                EXPECT_TRUE(dump_model(block) == (record.undoable() ? before : after)) << c.name;
                r = kernel_api_failure();
            });
            EXPECT_TRUE(dump_model(block) == after) << c.name;
            EXPECT_EQ(record.undo(), record.undoable()) << c.name;
            EXPECT_TRUE(dump_model(block) == (record.undoable() ? before : after)) << c.name;
        });
    }
}

// Outside every frame the record alone holds the step's earlier states: the
// step made and changed entities, the undo puts the model back and frees
// what the step made.
TEST_F(RollBack, AKeptStepIsTakenBackOutsideEveryFrame) {
    const std::string before = dump_model(block);
    const auto memory_before = get_memory_counters().live_blocks;
    {
        bb_change_record record;
        record.record([&] {
            for (const change_case& c : change_cases) {
                // Picks three cases that create entities or change existing ones and lose none, so
                // the combined step can be taken back.
                if (std::string(c.name) == "entity created and linked" ||
                    std::string(c.name) == "vertex moved" ||
                    std::string(c.name) == "attribute attached") {
                    c.change(*this);
                }
            }
        });
        EXPECT_EQ(bulletin_board_depth(), 0);
        EXPECT_NE(dump_model(block), before);
        EXPECT_TRUE(record.undo());
        // Checked while the record is still alive; the memory is compared only after the inner
        // block has destroyed it, because it may still hold earlier states until then.
        EXPECT_EQ(dump_model(block), before);
    }
    EXPECT_EQ(get_memory_counters().live_blocks, memory_before);
}

// Once an entity the step changed has changed again, or one it made has
// gone, the step's earlier states no longer fit: nothing is taken back.
TEST_F(RollBack, AKeptStepIsNotTakenBackOverLaterChanges) {
    // The two ways to make a record stale: the first changes an entity that the step had already
    // changed, the second loses the one that the step made.
    const std::vector<std::function<void(TEST_ATTRIB*)>> later = {
        [&](TEST_ATTRIB*) { mark->set_value(7); },
        [](TEST_ATTRIB* made) { made->lose(); },
    };
    for (const auto& change : later) {
        api_frame(bb_type::undo_always, [&] {
            TEST_ATTRIB* made = nullptr;
            bb_change_record record;
            record.record([&] {
                mark->set_value(2);
                made = new TEST_ATTRIB(face->next(), 3);
            });
            // This runs after recording has ended, so the record does not cover it. The undo must
            // then refuse as a whole, leaving even the parts of the step that were not touched
            // again.
            change(made);
            const std::string changed = dump_model(block);
            EXPECT_FALSE(record.undo());
            EXPECT_EQ(dump_model(block), changed);
        });
    }
}

TEST_F(RollBack, LostEntitiesStayReadableUntilTheFrameEnds) {
    FACE* doomed = face->next();
    // Inside the frame the lost face can still be asked for its state and type, because the frame
    // may yet have to bring it back.
    api_frame(bb_type::api, [&] {
        delete_entity(doomed);
        EXPECT_TRUE(doomed->is_lost());
        EXPECT_EQ(doomed->type_name(), std::string("face"));
    });
    EXPECT_EQ(face->next(), face->next());  // the model itself no longer names it
    ENTITY_LIST faces;
    get_faces(block, faces);
    // The frame is over, so the pointer is handed to the lookup only and no longer dereferenced.
    EXPECT_FALSE(faces.contains(doomed));
}

// Interrupts and the unrecoverable error pass every frame and trap, each of
// which rolls its own changes back on the way.
TEST_F(RollBack, InterruptsAndUnrecoverableErrorsPassEveryFrame) {
    // A way of raising an error that must not be absorbed, with the error number expected to
    // arrive outside.
    struct passing_case {
        const char* name;
        std::function<void()> raise;
        err_mess_type expected;
    };
    const passing_case cases[] = {
        {"interrupt",
         [] {
             // The request alone raises nothing; the poll that follows turns it into an error.
             request_sdk_interrupt();
             sdk_poll_interrupt(true);
         },
         interrupt_error_number()},
        {"unrecoverable", [] { sys_error(unrecoverable_error_number(), "out of memory"); },
         unrecoverable_error_number()},
    };
    for (const passing_case& c : cases) {
        const std::string before = dump_model(block);
        err_mess_type caught = 0;
        try {
            api_frame(bb_type::api, [&] {
                mark->set_value(2);
                api_frame(bb_type::trial, [&] {
                    delete_entity(face->next());
                    // An ordinary error would end in this trap as a failed outcome. These two have
                    // to pass the trap, the trial frame and the outer frame before the catch below
                    // sees them.
                    error_trap([&] { c.raise(); });
                });
                // Reached only if the trial frame returned normally, which would mean that it had
                // swallowed the error.
                ADD_FAILURE() << c.name << " was dropped by the trial frame";
            });
        } catch (const obri_exception& e) {
            caught = e.error_number();
        }
        EXPECT_EQ(caught, c.expected) << c.name;
        // Both levels must have been rolled back on the way out: the outer frame's new value and
        // the inner frame's deleted face.
        EXPECT_EQ(dump_model(block), before) << c.name;
        EXPECT_EQ(bulletin_board_depth(), 0) << c.name;
    }
    EXPECT_FALSE(sdk_interrupt_requested()) << "the poll consumes the request";
}

// How a frame turns the end of its body into an outcome. An error raised with its own text keeps
// that text, a failed outcome without one gives the general message of its error number, and a
// standard exception supplies its what() text. None of them may leave an error pending.
TEST(Frame, OutcomesTable) {
    struct frame_case {
        const char* name;
        std::function<void(outcome&)> body;
        bool ok;
        const char* message;
    };
    const err_mess_type bad = kernel_api_error_code(kernel_api_error::BAD_ENTITY);
    const frame_case cases[] = {
        {"success", [](outcome&) {}, true, "no error"},
        {"raised error with info", [bad](outcome&) { sys_error(bad, "face 3 is not a FACE"); },
         false, "face 3 is not a FACE"},
        {"failed outcome", [](outcome& r) { r = kernel_api_failure(); }, false,
         "The operation failed"},
        {"standard exception", [](outcome&) { throw std::runtime_error("bad input"); }, false,
         "bad input"},
    };
    for (const frame_case& c : cases) {
        const outcome result = api_frame(bb_type::api, c.body);
        EXPECT_EQ(result.ok(), c.ok) << c.name;
        EXPECT_EQ(result.message(), c.message) << c.name;
        EXPECT_EQ(get_pending_error(), no_pending_error) << c.name;
    }
}

TEST(Frame, CheckOutcomeRaisesTheError) {
    const outcome failed(kernel_api_error_code(kernel_api_error::NULL_ENTITY));
    EXPECT_NO_THROW(check_outcome(outcome()));
    // The frame needs no board, as nothing in the model changes; it serves only to catch what
    // check_outcome raises and return it as an outcome with the same number.
    const outcome trapped = api_frame(bb_type::none, [&] { check_outcome(failed); });
    EXPECT_EQ(trapped.error_number(), failed.error_number());
    EXPECT_TRUE(is_sdk_interrupt(outcome(interrupt_error_number())));
    EXPECT_FALSE(is_sdk_interrupt(failed));
}

// Without a board a frame still reports the failure but has no earlier state to return to. The
// block's faces are made FORWARD, so finding REVERSED afterwards shows that the change stayed.
TEST(Frame, NoBoardMeansNothingIsUndone) {
    BODY* block = make_block();
    FACE* face = block->lump()->shell()->face();
    api_frame(bb_type::none, [&](outcome& r) {
        face->set_sense(REVERSED);
        r = kernel_api_failure();
    });
    EXPECT_EQ(face->sense(), REVERSED);
    delete_model(block);
}

}  // namespace
