// Files that cannot be read or written give errors that name the file and
// the reason, and leave nothing behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/exchange/exchange.hpp"
#include "platform/exchange/exchange_errors.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"
#include "tests/support/temp_path.hpp"

namespace {

using namespace exchange_test;

// None of these files is created, so the format must come from the path's text alone. The
// "dir.x/a.igs" case has a dot in its directory and must still give iges.
TEST(Formats, ChosenByExtensionIgnoringCase) {
    const std::pair<const char*, exchange_format> cases[] = {
        {"a.step", exchange_format::step}, {"a.STP", exchange_format::step},
        {"a.p21", exchange_format::step},  {"dir.x/a.igs", exchange_format::iges},
        {"a.IGES", exchange_format::iges}, {"a.brep", exchange_format::brep},
        {"a.vzm", exchange_format::model},
    };
    for (const auto& [path, format] : cases) {
        EXPECT_EQ(exchange_format_of(path), format) << path;
    }
}

struct error_case {
    const char* name;
    // A function, not a string, so that the file is made when its test runs and not when the table
    // of cases is built.
    std::function<std::string()> path;
    int error;
    // A piece of the message, not the whole of it.
    const char* reason;
};

class ReadErrors : public testing::TestWithParam<error_case> {};

// The path is made outside the try block, so an error in making the file is not taken for the read
// error under test.
TEST_P(ReadErrors, NameTheFileAndTheReason) {
    const std::string path = GetParam().path();
    try {
        read_bodies(path);
        FAIL() << "no error for " << path;
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), exchange_error_code(GetParam().error));
        // An exception without info gives an empty message, and the two searches below then fail
        // instead of following a null pointer.
        const std::string message = e.info() ? e.info()->message() : "";
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ReadErrors,
    testing::Values(
        error_case{"missing", [] { return std::string("/nonexistent/model.step"); },
                   exchange_error::FILE_NOT_READABLE, "no such file"},
        error_case{"directory",
                   [] {
                       // The directory's name ends in .step, so its format is known and what is
                       // wrong is that it is no file. Creating it again is no error if an earlier
                       // run left it.
                       const std::filesystem::path dir = test_support::temp_path("dir.step");
                       std::filesystem::create_directories(dir);
                       return dir.string();
                   },
                   exchange_error::FILE_NOT_READABLE, "is a directory"},
        error_case{"garbage_step", [] { return text_file("garbage.step", "not a model\n"); },
                   exchange_error::FILE_NOT_READABLE, "STEP"},
        // The IGES reader takes any text; it then finds no shape in it.
        error_case{"garbage_iges", [] { return text_file("garbage.igs", "not a model\n"); },
                   exchange_error::TRANSLATION_FAILED, "IGES"},
        error_case{"garbage_brep", [] { return text_file("garbage.brep", "not a model\n"); },
                   exchange_error::FILE_NOT_READABLE, "BREP"},
        error_case{"unknown_extension", [] { return text_file("model.txt", "x"); },
                   exchange_error::UNKNOWN_FORMAT, ".txt"},
        error_case{"no_extension", [] { return text_file("model", "x"); },
                   exchange_error::UNKNOWN_FORMAT, "no file extension"}),
    [](const testing::TestParamInfo<error_case>& c) { return std::string(c.param.name); });

// Each half has one thing wrong: first an empty list with a known extension, then a body that was
// read with an unknown one. Each error can therefore have one cause, and the code alone is
// checked.
TEST(WriteErrors, NothingToWriteAndUnknownFormats) {
    const std::string dir = testing::TempDir();
    try {
        write_bodies(ENTITY_LIST(), dir + "/empty.step");
        FAIL();
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), exchange_error_code(exchange_error::NOTHING_TO_WRITE));
    }
    // Read before the try block, so that an error from reading the box is not caught as the write
    // error.
    read_result r(box_file("unknown_format_box.brep"));
    try {
        write_bodies(r.bodies, dir + "/box.xyz");
        FAIL();
    } catch (const obri_exception& e) {
        EXPECT_EQ(e.error_number(), exchange_error_code(exchange_error::UNKNOWN_FORMAT));
    }
}

}  // namespace
