/*
 * Turns fixed tables of message pairs into ranges of error numbers and maps a number back to its
 * pair. A constructor measures its table and appends the module to one mutex-guarded list, and the
 * slot it gets there decides its base. find_message reverses this by splitting a number into slot
 * and position, and the two find_err functions build on it, handling 0 and unknown numbers
 * themselves.
 */
#include "platform/base/message_module.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr err_mess_type module_stride = 1000;

struct module_registry {
    std::mutex lock;
    std::vector<const message_module*> modules;  // index k holds base (k + 1) * stride
};

// Constructed on first use so that modules built during static
// initialisation find it; it outlives every module registered into it.
module_registry& registry() {
    static module_registry r;
    return r;
}

}  // namespace

message_module::message_module(const char* name, const message_pair* table)
    : name_(name), table_(table) {
    while (table_[size_].identifier != nullptr) {
        ++size_;
    }
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.modules.push_back(this);
    // The size is read after the push and under the same lock, so the first module gets 1 * 1000,
    // the third 3 * 1000, and two modules can't get the same base.
    base_ = static_cast<err_mess_type>(r.modules.size()) * module_stride;
}

message_module::~message_module() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = std::find(r.modules.begin(), r.modules.end(), this);
    if (it != r.modules.end()) {
        *it = nullptr;  // keep the other modules' bases
    }
}

err_mess_type message_module::message_code(int position) const {
    return base_ + position;
}

const char* message_module::identifier(int position) const {
    return (position >= 0 && position < size_) ? table_[position].identifier : nullptr;
}

const char* message_module::text(int position) const {
    return (position >= 0 && position < size_) ? table_[position].text : nullptr;
}

std::optional<message_lookup> find_message(err_mess_type number) {
    if (number < module_stride) {
        return std::nullopt;
    }
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // The check above keeps this index from going negative. For example 2005 gives index 2005 /
    // 1000 - 1 = 1, the second module, and position 5 below.
    const auto index = static_cast<size_t>(number / module_stride - 1);
    if (index >= r.modules.size() || r.modules[index] == nullptr) {
        return std::nullopt;
    }
    const message_module* m = r.modules[index];
    const int position = number % module_stride;
    if (position >= m->size()) {
        return std::nullopt;
    }
    return message_lookup{m, position, m->identifier(position), m->text(position)};
}

const char* find_err_ident(err_mess_type number) {
    if (number == 0) {
        return "NO_ERROR";
    }
    auto found = find_message(number);
    return found ? found->identifier : "UNKNOWN_ERROR";
}

const char* find_err_mess(err_mess_type number) {
    if (number == 0) {
        return "no error";
    }
    auto found = find_message(number);
    return found ? found->text : "unknown error";
}
