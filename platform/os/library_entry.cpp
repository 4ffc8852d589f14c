/*
 * Finds a module's handle through dladdr and ties a library's entry point to the life of one
 * object: attach when it is built, detach when it is destroyed, both with the handle stored at
 * construction.
 */
#include "platform/os/library_entry.hpp"

#include <dlfcn.h>

module_handle module_handle_of(const void* address_in_module) {
    Dl_info info{};
    if (address_in_module != nullptr && dladdr(address_in_module, &info) != 0 &&
        info.dli_fbase != nullptr) {
        return info.dli_fbase;
    }
    return address_in_module;
}

library_entry_hook::library_entry_hook(library_entry_function entry, const void* address_in_module)
    : entry_(entry), handle_(module_handle_of(address_in_module)) {
    if (entry_ != nullptr) {
        attach_result_ = entry_(handle_, library_entry_reason::process_attach, nullptr);
    }
}

library_entry_hook::~library_entry_hook() {
    if (entry_ != nullptr) {
        entry_(handle_, library_entry_reason::process_detach, nullptr);
    }
}
