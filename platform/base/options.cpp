/*
 * Keeps a process-wide list of named options and guards their changing values. Constructors and
 * the destructor maintain the list under the registry lock, while each option's value has its own
 * lock. Readers copy the value through current() and convert the copy; writers end in set_value.
 * Setting by name looks the option up first and releases the registry lock before touching the
 * value.
 */
#include "platform/base/options.hpp"

#include <algorithm>
#include <cstring>

#include "platform/base/errors.hpp"

namespace {

struct option_registry {
    std::mutex lock;
    std::vector<option_header*> options;
};

option_registry& registry() {
    static option_registry r;
    return r;
}

}  // namespace

option_header::option_header(const char* name, int default_value, bool listed)
    : name_(name), listed_(listed), default_(default_value), value_(default_value) {
    // Runs in the constructor body, after the members are initialised, so a thread that finds the
    // option in the list sees a complete object.
    register_self();
}

option_header::option_header(const char* name, double default_value, bool listed)
    : name_(name), listed_(listed), default_(default_value), value_(default_value) {
    register_self();
}

option_header::option_header(const char* name, const char* default_value, bool listed)
    : name_(name),
      listed_(listed),
      default_(std::string(default_value)),
      value_(std::string(default_value)) {
    register_self();
}

void option_header::register_self() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.options.push_back(this);
}

option_header::~option_header() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.options.erase(std::remove(r.options.begin(), r.options.end(), this), r.options.end());
}

option_header::value_type option_header::current() const {
    std::lock_guard guard(lock_);
    return value_;
}

int option_header::count() const {
    const value_type v = current();
    if (const int* i = std::get_if<int>(&v)) {
        return *i;
    }
    if (const double* d = std::get_if<double>(&v)) {
        // The conversion drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
        return static_cast<int>(*d);
    }
    return 0;
}

double option_header::value() const {
    const value_type v = current();
    if (const double* d = std::get_if<double>(&v)) {
        return *d;
    }
    if (const int* i = std::get_if<int>(&v)) {
        return *i;
    }
    return 0.0;
}

std::string option_header::string_value() const {
    const value_type v = current();
    if (const std::string* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (const int* i = std::get_if<int>(&v)) {
        return std::to_string(*i);
    }
    // A double is the one alternative left, so std::get can't fail here.
    return std::to_string(std::get<double>(v));
}

bool option_header::holds_int() const {
    std::lock_guard guard(lock_);
    return std::holds_alternative<int>(value_);
}

bool option_header::holds_double() const {
    std::lock_guard guard(lock_);
    return std::holds_alternative<double>(value_);
}

void option_header::set(int v) {
    set_value(v);
}
void option_header::set(double v) {
    set_value(v);
}
void option_header::set(const char* v) {
    // A null pointer is stored as an empty string, since std::string can't be built from null.
    set_value(std::string(v != nullptr ? v : ""));
}

// The type of v replaces the old one along with the value: set(2) on an option with a double
// default makes holds_int() true until reset() brings the double back.
void option_header::set_value(const value_type& v) {
    std::lock_guard guard(lock_);
    value_ = v;
}

void option_header::reset() {
    set_value(default_);
}

// Compares names exactly, with case. If several options share a name, the one registered first is
// found. The pointer is good only while that option lives.
option_header* find_option(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    auto& r = registry();
    std::lock_guard guard(r.lock);
    for (option_header* o : r.options) {
        if (std::strcmp(o->name(), name) == 0) {
            return o;
        }
    }
    return nullptr;
}

void set_option(const char* name, const option_header::value_type& value) {
    option_header* o = find_option(name);
    if (o == nullptr) {
        // The code below dereferences o, so this relies on sys_error not returning.
        sys_error(base_error_code(base_error::UNKNOWN_OPTION),
                  std::string("no option named ") + (name != nullptr ? name : "(null)"));
    }
    o->set_value(value);
}

// Returns a copy of the list, so later registrations don't show up in it.
std::vector<option_header*> all_options() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.options;
}
