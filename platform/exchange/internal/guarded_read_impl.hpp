#pragma once
// Reading an exchange file so that a damaged file cannot take the caller's
// process with it.
//
// The exchange engine's readers dereference null geometry, loop on truncated
// streams and allocate what a damaged count asks for; none of that can be
// caught in the process it happens in. So the read (the engine's and our
// conversion) runs in a forked child, which hands the bodies back in our
// model format, followed by the read report, through a pipe. The caller
// restores them in one frame: the model is complete or absent. A child that
// dies, or runs past its deadline, or is stopped by an interrupt request
// becomes an exchange error naming the file, the step it was at and what
// ended it.
//
// The deadline grows with the file: exchange_read_time_limit seconds
// (20) plus exchange_read_time_per_mb seconds (10) for each megabyte; a limit
// of 0 or less waits for ever. exchange_read_in_child set to 0 reads in the
// calling process instead, without protection or deadline (for a debugger,
// or a host that cannot fork).

#include <cstdint>
#include <string>

#include "platform/base/function_ref.hpp"
#include "platform/exchange/exchange.hpp"

namespace exchange_internal {

// Told the step a read is at ("reading the STEP file", ...), so that a crash
// or a deadline can say where the read was.
using read_step_note = QOR::function_ref<void(const char* step)>;
using read_work = QOR::function_ref<ENTITY_LIST(exchange_read_report&, read_step_note)>;

// Runs `read` on the file as the options say, in a child process or here.
ENTITY_LIST read_guarded(const std::string& path, exchange_read_report& report, read_work read);

// The deadline in seconds for a file of the given size; 0 for none.
double read_time_limit(std::uintmax_t file_bytes);

}  // namespace exchange_internal
