// Feeds arbitrary bytes to the model restore: it must answer with a kernel
// error or a model, never crash, and leave nothing behind.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A frame that always undoes its changes also takes out what a
    // successful restore made.
    api_frame(bb_type::undo_always, [&] { restore_entities(text); });
    return 0;
}
