#pragma once
// The owner of a geometry entity's value.
//
// A geometry entity owns one curve, surface or pcurve value on the heap. The
// bulletin board's backup copies are made with the copy constructor and the
// copy assignment, so the owner copies the value it holds: a backup never
// shares the live value that a later change writes into.

#include <utility>

namespace kernel_geometry {

template <class Value>
class value_owner {
  public:
    value_owner() = default;
    // Takes `value` over.
    explicit value_owner(Value* value) : value_(value) {}
    value_owner(const value_owner& other) : value_(copy_of(other.value_)) {}
    value_owner& operator=(const value_owner& other) {
        if (this != &other) {
            value_owner copy(other);
            std::swap(value_, copy.value_);
        }
        return *this;
    }
    ~value_owner() { delete value_; }

    Value* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    // Holds `value` (taken over) in place of the current one.
    void reset(Value* value = nullptr) {
        value_owner replacement(value);
        std::swap(value_, replacement.value_);
    }

  private:
    static Value* copy_of(const Value* value) {
        return value != nullptr ? static_cast<Value*>(value->make_copy()) : nullptr;
    }
    Value* value_ = nullptr;
};

}  // namespace kernel_geometry
