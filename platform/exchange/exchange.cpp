/*
 * Reads and writes bodies, choosing the format by the file extension alone. Model files go
 * straight to the kernel's own restore and save. The other formats pass through an engine shape:
 * reading runs inside read_guarded and notes each step as it starts, writing converts the bodies
 * and then hands the shape to write_engine_shape.
 */
#include "platform/exchange/exchange.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/exchange/exchange_errors.hpp"
#include "platform/exchange/internal/engine_files_impl.hpp"
#include "platform/exchange/internal/guarded_read_impl.hpp"
#include "platform/exchange/internal/model_to_shape_impl.hpp"
#include "platform/exchange/internal/shape_to_model_impl.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_io.hpp"

namespace {

// Takes the last extension only, dot included: "part.v2.STEP" gives ".step", and a name without a
// dot gives an empty string.
std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // The unsigned char matters: std::tolower is undefined for negative values, which bytes
    // outside ASCII can have as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

ENTITY_LIST read_model_format(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path, "no such file");
    }
    return restore_entities_from_file(path);
}

// The engine's read and our conversion; read_guarded runs it where a
// damaged file cannot harm the caller.
ENTITY_LIST read_exchange_file(exchange_read_report& r, exchange_internal::read_step_note note) {
    // The text is a temporary, so the pointer is good only during this call.
    note((std::string("reading the ") + exchange_format_name(r.format) + " file").c_str());
    // The path is a reference into the report itself, so r.file must not change while the read
    // fills in the other fields.
    const TopoDS_Shape shape = exchange_internal::read_engine_shape(r.file, r.format, r);
    note("converting its shapes into bodies");
    // Declared outside the frame so that the list is still there once the frame has closed.
    ENTITY_LIST bodies;
    // A failure part way leaves no half-built bodies behind.
    check_outcome(api_frame(bb_type::api, [&] {
        bodies = exchange_internal::engine_guard(
            r.file, "converting", [&] { return exchange_internal::bodies_from_shape(shape, r); });
    }));
    return bodies;
}

}  // namespace

exchange_format exchange_format_of(const std::string& path) {
    const std::string ext = lower_extension(path);
    if (ext == ".stp" || ext == ".step" || ext == ".p21") {
        return exchange_format::step;
    }
    if (ext == ".igs" || ext == ".iges") {
        return exchange_format::iges;
    }
    if (ext == ".brep" || ext == ".brp") {
        return exchange_format::brep;
    }
    // The extension is already in lower case here, so the constant has to be in lower case to
    // match.
    if (ext == model_file_extension) {
        return exchange_format::model;
    }
    exchange_raise(exchange_error::UNKNOWN_FORMAT, path,
                   ext.empty() ? "no file extension (expected .step, .stp, .iges, .igs, .brep "
                                 "or .vzm)"
                               : "the extension " + ext +
                                     " is not one of .step, .stp, .iges, .igs, .brep or .vzm");
}

// Returns string literals, which the caller need not free or copy.
const char* exchange_format_name(exchange_format format) {
    switch (format) {
        case exchange_format::step:
            return "STEP";
        case exchange_format::iges:
            return "IGES";
        case exchange_format::brep:
            return "BREP";
        case exchange_format::model:
            break;
    }
    return "model";
}

ENTITY_LIST read_bodies(const std::string& path, exchange_read_report* report) {
    exchange_read_report local;
    exchange_read_report& r = report != nullptr ? *report : local;
    // Clears what an earlier read left in a reused report. The file name is set before the format
    // is worked out, so the report names the file even when its extension is refused.
    r = exchange_read_report{};
    r.file = path;
    r.format = exchange_format_of(path);
    if (r.format == exchange_format::model) {
        return read_model_format(path);
    }
    // The lambda captures nothing and fills in the report it is handed, so the read does not
    // depend on this function's variables.
    return exchange_internal::read_guarded(
        path, r, [](exchange_read_report& read_report, exchange_internal::read_step_note note) {
            return read_exchange_file(read_report, note);
        });
}

void write_bodies(const ENTITY_LIST& bodies, const std::string& path) {
    // Worked out first, so a bad extension is reported even when there are no bodies.
    const exchange_format format = exchange_format_of(path);
    if (bodies.iteration_count() == 0) {
        exchange_raise(exchange_error::NOTHING_TO_WRITE, path, "no bodies to write");
    }
    if (format == exchange_format::model) {
        save_entities_to_file(bodies, path);
        return;
    }
    // Conversion is finished before the file is touched, so bodies that cannot be converted leave
    // an existing file as it was.
    const TopoDS_Shape shape = exchange_internal::engine_guard(
        path, "converting", [&] { return exchange_internal::shape_from_bodies(bodies); });
    exchange_internal::write_engine_shape(shape, path, format);
}
