#pragma once
// Registered options and per-thread context options.
//
// An option_header is registered once, by name, at load (it may be a static
// object of any library) and read through its current value. Values are a
// small variant (int, double, string) so that "holds an integer value" can be
// false. The third constructor argument is kept as a "listed" flag; it has no
// behaviour.

#include <mutex>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class option_header {
  public:
    using value_type = std::variant<int, double, std::string>;

    option_header(const char* name, int default_value, bool listed = true);
    option_header(const char* name, double default_value, bool listed = true);
    option_header(const char* name, const char* default_value, bool listed = true);
    ~option_header();
    option_header(const option_header&) = delete;
    option_header& operator=(const option_header&) = delete;

    const char* name() const { return name_; }
    bool listed() const { return listed_; }

    // The current value as an int (a double is truncated, a string gives 0).
    int count() const;
    int get_int() const { return count(); }
    // The current value as a double (a string gives 0.0).
    double value() const;
    double get_double() const { return value(); }
    std::string string_value() const;
    bool holds_int() const;
    bool holds_double() const;
    value_type current() const;
    const value_type& default_value() const { return default_; }

    void set(int v);
    void set(double v);
    void set(const char* v);
    void set_value(const value_type& v);
    void reset();  // back to the default

    template <class T>
    T value_as() const {
        if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(count());
        } else {
            return static_cast<T>(value());
        }
    }

  private:
    void register_self();

    const char* name_;
    bool listed_;
    value_type default_;
    mutable std::mutex lock_;
    value_type value_;
};

// Finds a registered option; null when none has that name.
option_header* find_option(const char* name);
// Sets an option by name; raises UNKNOWN_OPTION when there is none.
void set_option(const char* name, const option_header::value_type& value);
std::vector<option_header*> all_options();

// A local override of an option for the object (typically one per thread)
// that holds it. get_value() answers the local value when one is set, else
// the option's current value.
template <class T>
class context_option {
  public:
    explicit context_option(option_header& option) : option_(&option) {}

    T get_value() const { return is_set_ ? value_ : option_->value_as<T>(); }
    void set(T value) {
        value_ = value;
        is_set_ = true;
    }
    void unset() { is_set_ = false; }
    bool is_set() const { return is_set_; }
    T local_value() const { return value_; }
    option_header& option() const { return *option_; }

  private:
    option_header* option_;
    bool is_set_ = false;
    T value_{};
};

// Remembers whether a context option had a local value, and which, and puts
// that state back when it goes out of scope, also while an error unwinds.
template <class T>
class context_option_saver {
  public:
    explicit context_option_saver(context_option<T>& option)
        : option_(option), was_set_(option.is_set()), old_value_(option.local_value()) {}
    context_option_saver(context_option<T>& option, T new_value) : context_option_saver(option) {
        option_.set(new_value);
    }
    ~context_option_saver() {
        if (was_set_) {
            option_.set(old_value_);
        } else {
            option_.unset();
        }
    }
    context_option_saver(const context_option_saver&) = delete;
    context_option_saver& operator=(const context_option_saver&) = delete;

  private:
    context_option<T>& option_;
    bool was_set_;
    T old_value_;
};

// Sets an option for a scope and restores its earlier value at the end.
class option_saver {
  public:
    option_saver(option_header& option, const option_header::value_type& value)
        : option_(option), old_(option.current()) {
        option_.set_value(value);
    }
    ~option_saver() { option_.set_value(old_); }
    option_saver(const option_saver&) = delete;
    option_saver& operator=(const option_saver&) = delete;

  private:
    option_header& option_;
    option_header::value_type old_;
};
