// Feeds arbitrary bytes as a STEP, IGES or BREP file to read_bodies: it must
// answer with bodies or an exchange error, never crash or hang, and leave
// nothing behind. The format follows the bytes' own header, so that the
// mutated seeds of each format stay mostly in their format.
//
// The engine's read runs in read_bodies' child process, whose coverage the
// fuzzer does not see: what it steers by is our side (the guard, the answer's
// parsing, the restore), and what it checks is the whole read's promise.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/kernel/api_frame.hpp"

namespace {

const char* extension_for(std::string_view text) {
    if (text.starts_with("ISO-10303-21")) {
        return ".step";
    }
    if (text.find("CASCADE Topology") != std::string_view::npos) {
        return ".brep";
    }
    return ".igs";
}

// One file per fuzzing process, rewritten for each input.
std::string input_path(const char* extension) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_read_" + std::to_string(::getpid()) +
           extension;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Seeds read in milliseconds; an input that makes the engine loop is
    // stopped long before libFuzzer's own time-out.
    set_option("exchange_read_time_limit", 2.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = input_path(extension_for(text));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(size));
    // A frame that always undoes its changes also takes out the bodies of a
    // successful read.
    api_frame(bb_type::undo_always, [&] { read_bodies(path); });
    std::remove(path.c_str());
    return 0;
}
