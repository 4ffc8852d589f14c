#pragma once
// Message modules: named tables of (identifier, text) pairs whose entries
// become global error numbers.
//
// Numbering: every module gets a base, a multiple of 1000 assigned in
// registration order (the first module gets 1000), and an entry's error number
// is base + position. Error number 0 always means success. The numbers are
// stable within a process; nothing persists them.

#include <optional>

using err_mess_type = int;

struct message_pair {
    const char* identifier;
    const char* text;
};

class message_module {
  public:
    // `table` is closed by a pair of nulls and must outlive the module.
    // Safe to construct during static initialisation, in any order.
    message_module(const char* name, const message_pair* table);
    ~message_module();
    message_module(const message_module&) = delete;
    message_module& operator=(const message_module&) = delete;

    err_mess_type message_code(int position) const;
    const char* name() const { return name_; }
    int size() const { return size_; }
    err_mess_type base() const { return base_; }
    const char* identifier(int position) const;
    const char* text(int position) const;

  private:
    const char* name_;
    const message_pair* table_;
    int size_ = 0;
    err_mess_type base_ = 0;
};

struct message_lookup {
    const message_module* module;
    int position;
    const char* identifier;
    const char* text;
};

// Reverse lookup of an error number; empty for 0 and for unknown numbers.
std::optional<message_lookup> find_message(err_mess_type number);

// The identifier of an error number for trace lines: "NO_ERROR" for success,
// "UNKNOWN_ERROR" for a number no module owns.
const char* find_err_ident(err_mess_type number);
const char* find_err_mess(err_mess_type number);
