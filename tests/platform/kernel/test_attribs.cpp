/*
 * Gives the kernel's tests attributes whose changes can be rolled back and whose owner events can
 * be observed. The setters call backup() before they write, so a frame that fails can bring back
 * the earlier state. The hooks write to one shared log, tagging entries with the attribute's value
 * so that tests can tell which attribute was called and in what order.
 */
#include "tests/platform/kernel/test_attribs.hpp"

#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/model_dump.hpp"

namespace kernel_test {

const int TEST_ATTRIB_TYPE = next_registered_type_id();
const int TEST_SUB_ATTRIB_TYPE = next_registered_type_id();

ENTITY_DEFINE(TEST_ATTRIB, ATTRIB, TEST_ATTRIB_TYPE, 2, "test_attrib")
ENTITY_DEFINE(TEST_SUB_ATTRIB, TEST_ATTRIB, TEST_SUB_ATTRIB_TYPE, 3, "test_sub_attrib")

std::vector<std::string>& attrib_hook_log() {
    // One log serves the whole process, so a test that compares it must clear it first.
    static std::vector<std::string> log;
    return log;
}

TEST_ATTRIB::TEST_ATTRIB(ENTITY* owner, int value) : ATTRIB(owner), value_(value) {}

void TEST_ATTRIB::set_value(int value) {
    backup();
    value_ = value;
}

void TEST_ATTRIB::set_ref(ENTITY* ref) {
    backup();
    ref_ = ref;
}

void TEST_ATTRIB::set_surface(SURFACE* surface) {
    backup();
    exchange_use(surface_, surface);
}

void TEST_ATTRIB::lose() {
    // A second call does nothing. The first gives back the surface use before the base class takes
    // the attribute away, so the surface's count does not keep a use from a lost attribute.
    if (is_lost()) {
        return;
    }
    set_surface(nullptr);
    ATTRIB::lose();
}

void TEST_ATTRIB::log(const char* what) const {
    attrib_hook_log().push_back(std::string(what) + ":" + std::to_string(value_));
}

void TEST_ATTRIB::split_owner(ENTITY* new_piece) {
    log("split");
    // The copy attaches itself to the new piece through its constructor and carries the value
    // only, not the reference or the surface.
    new TEST_ATTRIB(new_piece, value_);
}
void TEST_ATTRIB::merge_owner(ENTITY*, int owner_going) {
    log(owner_going != 0 ? "merge1" : "merge0");
}
void TEST_ATTRIB::copy_owner(ENTITY*) {
    log("copy");
}
void TEST_ATTRIB::replace_owner(ENTITY*) {
    log("replace");
}
void TEST_ATTRIB::lop_change_owner() {
    log("lop");
}

void TEST_ATTRIB::roll_notify(int kind, ENTITY*) {
    // The "r" marks a call made during roll-back, as in "roll1r:6" for an attribute of value 6.
    log((std::string("roll") + std::to_string(kind) + (is_restoring_history() ? "r" : "")).c_str());
}

void TEST_ATTRIB::dump_fields(model_dump_writer& out) const {
    ATTRIB::dump_fields(out);
    out.field("value", value_);
    out.field("ref", ref_);
    out.field("surface", surface_);
}

}  // namespace kernel_test
