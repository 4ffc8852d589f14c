/*
 * Keeps a list of the debug modules and the file that trace output goes to. A module adds itself
 * on construction and takes itself out on destruction, so a lookup by name sees just the living
 * ones; one mutex guards the list. The file is a separate atomic pointer, which debug_printf reads
 * afresh on each call.
 */
#include "platform/base/debug.hpp"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

struct debug_registry {
    std::mutex lock;
    std::vector<module_debug*> modules;
};

// The function-local static is built on first use, so modules that are globals elsewhere can
// register whatever the order of initialisation, and it is destroyed after them.
debug_registry& registry() {
    static debug_registry r;
    return r;
}

std::atomic<FILE*> current_debug_file{nullptr};

}  // namespace

module_debug::module_debug(const char* name) : name_(name) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.modules.push_back(this);
}

module_debug::~module_debug() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.modules.erase(std::remove(r.modules.begin(), r.modules.end(), this), r.modules.end());
}

module_debug* find_debug_module(const char* name) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // When two modules share a name, the one registered first is found.
    for (module_debug* m : r.modules) {
        if (std::strcmp(m->name(), name) == 0) {
            return m;
        }
    }
    return nullptr;
}

bool set_debug_level(const char* name, int level) {
    module_debug* m = find_debug_module(name);
    if (m == nullptr) {
        return false;
    }
    m->set_level(level);
    return true;
}

std::vector<const module_debug*> all_debug_modules() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return {r.modules.begin(), r.modules.end()};
}

FILE* debug_file() {
    FILE* f = current_debug_file.load(std::memory_order_acquire);
    return f != nullptr ? f : stderr;
}

void set_debug_file(FILE* file) {
    current_debug_file.store(file, std::memory_order_release);
}

void debug_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(debug_file(), format, args);
    va_end(args);
}

void qor_fprintf(FILE* file, const char* format, ...) {
    if (file == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}
