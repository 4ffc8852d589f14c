#pragma once
// Reading and writing the exchange engine's shapes, and the guard that turns
// the engine's exceptions into exchange errors.

#include <Standard_Failure.hxx>
#include <TopoDS_Shape.hxx>

#include <string>
#include <vector>

#include "platform/exchange/exchange.hpp"
#include "platform/exchange/exchange_errors.hpp"

namespace exchange_internal {

// Runs engine work for the named file; an engine exception becomes
// ENGINE_FAILURE with the engine's own message.
template <class Work>
auto engine_guard(const std::string& file, const char* what, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        std::string reason = std::string(what) + ": " + failure.DynamicType()->Name();
        if (text != nullptr && *text != '\0') {
            reason += " (" + std::string(text) + ")";
        }
        exchange_raise(exchange_error::ENGINE_FAILURE, file, reason);
    }
}

// The shape of a STEP, IGES or BREP file as the file gives it, without the
// engine's shape processing; what could not be translated is added to the
// report's skipped parts, the translation's messages to its engine
// messages. Raises FILE_NOT_READABLE or TRANSLATION_FAILED.
TopoDS_Shape read_engine_shape(const std::string& path, exchange_format format,
                               exchange_read_report& report);

// Writes a STEP or BREP file. Raises FILE_NOT_WRITABLE or
// FORMAT_NOT_WRITABLE.
void write_engine_shape(const TopoDS_Shape& shape, const std::string& path, exchange_format format);

}  // namespace exchange_internal
