#pragma once
// The library entry point: how a shared library learns its own module
// handle when it is loaded, and hears when it is unloaded.
//
// Where the operating system calls a library's entry point itself, that
// call goes to the function given here. Elsewhere a library_entry_hook at
// namespace scope stands in for it: its constructor runs while the library
// is loaded and calls the entry point with process_attach and the handle of
// the module holding the hook, its destructor calls it with process_detach
// when the library is unloaded. The handle is the module's load address, as
// the dynamic loader reports it, so every object of one library gives the
// same handle.

#include "platform/base/components.hpp"

namespace library_entry_reason {
inline constexpr int process_detach = 0;
inline constexpr int process_attach = 1;
inline constexpr int thread_attach = 2;
inline constexpr int thread_detach = 3;
}  // namespace library_entry_reason

// An entry point: (own module, reason, reserved) -> non-zero for success.
using library_entry_function = int (*)(module_handle, int, void*);

// The handle of the loaded module that holds the address; the address
// itself when the loader cannot tell (a static build), which is still an
// opaque value fixed for the process.
module_handle module_handle_of(const void* address_in_module);

class library_entry_hook {
  public:
    // `address_in_module` is any object of the library (the hook itself will
    // do); the entry point is called at once with process_attach.
    library_entry_hook(library_entry_function entry, const void* address_in_module);
    ~library_entry_hook();
    library_entry_hook(const library_entry_hook&) = delete;
    library_entry_hook& operator=(const library_entry_hook&) = delete;

    module_handle handle() const { return handle_; }
    // The answer of the attach call.
    int attach_result() const { return attach_result_; }

  private:
    library_entry_function entry_;
    module_handle handle_;
    int attach_result_ = 0;
};
