/*
 * Builds the message table of the exchange errors, registers it once as a module and raises errors
 * through it. A caller passes a position in the table; exchange_error_code turns it into the
 * module's code, and exchange_raise adds the file and the reason.
 */
#include "platform/exchange/exchange_errors.hpp"

namespace {

// Rows stand in the order of the exchange_error constants: READ_TIME_LIMIT, 7, is the eighth row.
// A row put in between would shift every later error; the null pair ends the table.
const message_pair exchange_messages[] = {
    {"EXCHANGE_UNKNOWN_FORMAT", "unknown file format"},
    {"EXCHANGE_FILE_NOT_READABLE", "file cannot be read"},
    {"EXCHANGE_FILE_NOT_WRITABLE", "file cannot be written"},
    {"EXCHANGE_TRANSLATION_FAILED", "translation failed"},
    {"EXCHANGE_NOTHING_TO_WRITE", "nothing to write"},
    {"EXCHANGE_ENGINE_FAILURE", "exchange engine failure"},
    {"EXCHANGE_FORMAT_NOT_WRITABLE", "format cannot be written"},
    {"EXCHANGE_READ_TIME_LIMIT", "reading took too long"},
    {nullptr, nullptr},
};

// Registered at load so that the numbers do not depend on first use.
[[maybe_unused]] const message_module& exchange_module_at_load = get_exchange_errmod();

}  // namespace

const message_module& get_exchange_errmod() {
    // Built on the first call, so a static initialiser elsewhere may ask for it early.
    static const message_module module("exchange/files", exchange_messages);
    return module;
}

err_mess_type exchange_error_code(int position) {
    return get_exchange_errmod().message_code(position);
}

void exchange_raise(int position, const std::string& file, const std::string& reason) {
    std::string message = file;
    if (!reason.empty()) {
        // With no file name the reason stands alone, without a leading colon.
        message += message.empty() ? reason : ": " + reason;
    }
    sys_error(exchange_error_code(position), std::move(message));
}
