#pragma once
// An optional argument: either none, or a reference to the caller's object
// (an int&, an ENTITY*&, a list or a map) that the callee may read and write.

namespace QOR {

template <class T>
class optional {
  public:
    optional() = default;
    optional(T& target) : target_(&target) {}  // NOLINT(google-explicit-constructor)

    bool has_value() const { return target_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& value() const { return *target_; }
    T* get() const { return target_; }

  private:
    T* target_ = nullptr;
};

}  // namespace QOR
