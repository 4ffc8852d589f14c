#pragma once
// Where a test writes a file of its own. ctest runs each test as its own
// process, several at once, and other checkouts run theirs beside them: the
// name carries the process, so that two tests never write one file at once.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

namespace test_support {

inline std::string temp_path(const std::string& name) {
    return (std::filesystem::path(testing::TempDir()) / (std::to_string(::getpid()) + "_" + name))
        .string();
}

}  // namespace test_support
