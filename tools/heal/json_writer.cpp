/*
 * Writes a JSON object straight to a stream, one member per call. The constructor puts out the
 * opening brace and the destructor the closing one with a line end, so the output is complete only
 * once the object is destroyed. Each field goes through key, which places the commas, before its
 * value is written.
 */
#include "tools/heal/json_writer.hpp"

#include <cmath>
#include <cstdio>

namespace heal_cli {

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Bytes from 0x80 up, as in UTF-8, would be negative where char is signed and fall into
        // the escape for control characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

void json_object::key(const char* name) {
    if (!first_) {
        out_ << ", ";
    }
    first_ = false;
    out_ << json_string(name) << ": ";
}

void json_object::field(const char* name, const std::string& value) {
    key(name);
    out_ << json_string(value);
}

void json_object::field(const char* name, int value) {
    key(name);
    out_ << value;
}

void json_object::field(const char* name, double value) {
    // JSON has no NaN or infinity, so these become null.
    if (!std::isfinite(value)) {
        null_field(name);
        return;
    }
    key(name);
    char text[32];
    // Seventeen significant digits let a double be read back exactly.
    std::snprintf(text, sizeof text, "%.17g", value);
    out_ << text;
}

void json_object::null_field(const char* name) {
    key(name);
    out_ << "null";
}

void json_object::raw_field(const char* name, const std::string& json) {
    key(name);
    out_ << json;
}

void json_object::field(const char* name, const std::vector<std::string>& values) {
    key(name);
    out_ << '[';
    for (size_t i = 0; i < values.size(); ++i) {
        out_ << (i == 0 ? "" : ", ") << json_string(values[i]);
    }
    out_ << ']';
}

}  // namespace heal_cli
