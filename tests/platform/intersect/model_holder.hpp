#pragma once
// A test model deleted at the end of its scope.

#include "tests/platform/kernel/model_builder.hpp"

namespace intersect_test {

struct model {
    BODY* body;
    explicit model(BODY* b) : body(b) {}
    model(const model&) = delete;
    model& operator=(const model&) = delete;
    ~model() { kernel_test::delete_model(body); }
};

}  // namespace intersect_test
