// The library entry point hook: attach at construction with the module's
// handle, detach at destruction, and one handle for every object of a
// module.

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/library_entry.hpp"

namespace {

struct entry_call {
    module_handle handle;
    int reason;
};

// The log is created on first use and shared by all tests here, so a test that counts calls has to
// clear it first.
std::vector<entry_call>& calls() {
    static std::vector<entry_call> log;
    return log;
}

// Returns 1 so that attach_result can be told apart from the 0 of a hook without an entry.
int recording_entry(module_handle handle, int reason, void*) {
    calls().push_back({handle, reason});
    return 1;
}

// Only its address matters: it tells the hook which module it belongs to.
int another_object_of_this_program = 0;

TEST(LibraryEntry, AttachesWithTheModuleHandleAndDetachesAtTheEnd) {
    calls().clear();
    module_handle handle = nullptr;
    {
        const library_entry_hook hook(recording_entry, &another_object_of_this_program);
        handle = hook.handle();
        EXPECT_EQ(hook.attach_result(), 1);
        ASSERT_EQ(calls().size(), 1U);
        EXPECT_EQ(calls()[0].reason, library_entry_reason::process_attach);
        EXPECT_EQ(calls()[0].handle, handle);
        EXPECT_NE(handle, nullptr);
    }
    // The hook went out of scope above, which adds the detach call as the second entry.
    ASSERT_EQ(calls().size(), 2U);
    EXPECT_EQ(calls()[1].reason, library_entry_reason::process_detach);
    EXPECT_EQ(calls()[1].handle, handle);
    EXPECT_EQ(module_handle_of(&calls()), handle) << "one module, one handle";
    EXPECT_NE(module_handle_of(reinterpret_cast<const void*>(&component_info_add)), handle)
        << "the base library is another module";
}

// With no entry to call, the attach result stays 0; a null address belongs to no module and gives
// a null handle.
TEST(LibraryEntry, NullEntryAndUnknownAddress) {
    const library_entry_hook quiet(nullptr, &another_object_of_this_program);
    EXPECT_EQ(quiet.attach_result(), 0);
    EXPECT_EQ(module_handle_of(nullptr), nullptr);
}

}  // namespace
