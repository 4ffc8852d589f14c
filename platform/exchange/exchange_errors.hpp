#pragma once
// The exchange layer's message module "exchange/files". Every failure of a
// read or write, including those the exchange engine reports, is raised as
// one of these kernel errors with a message naming the file and the reason.

#include <string>

#include "platform/base/errors.hpp"

namespace exchange_error {
inline constexpr int UNKNOWN_FORMAT = 0;
inline constexpr int FILE_NOT_READABLE = 1;
inline constexpr int FILE_NOT_WRITABLE = 2;
inline constexpr int TRANSLATION_FAILED = 3;
inline constexpr int NOTHING_TO_WRITE = 4;
inline constexpr int ENGINE_FAILURE = 5;
inline constexpr int FORMAT_NOT_WRITABLE = 6;
inline constexpr int READ_TIME_LIMIT = 7;
}  // namespace exchange_error

const message_module& get_exchange_errmod();
err_mess_type exchange_error_code(int position);

// Raises an exchange error whose message is "<file>: <reason>".
[[noreturn]] void exchange_raise(int position, const std::string& file, const std::string& reason);
