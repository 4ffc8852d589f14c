#pragma once
// The fixture of the stitch API's tests, and its bodies: unit cubes of double-sided faces with
// planes and straight edges, either sharing their edges (an already
// stitched sheet body) or loose (every face with edges of its own, as a
// file of loose faces reads), and the saved text of a model.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_io.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace stitch_api_test {

// Every test runs with the component started and no interrupt left over.
class healing_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override {
        clear_sdk_interrupt_request();
        terminate_healing();
    }
};

struct cube_shape {
    bool share_edges = false;
    bool with_top = true;
    // The corner nearest the origin.
    QOR::position origin{0.0, 0.0, 0.0};
};

inline BODY* cube_of_sheet_faces(const cube_shape& shape) {
    std::vector<kernel_test::polygon> faces = {
        {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    if (shape.with_top) {
        faces.push_back({4, 5, 6, 7});
    }
    const QOR::position& o = shape.origin;
    std::vector<QOR::position> corners;
    for (const QOR::position& c : std::vector<QOR::position>{{0, 0, 0},
                                                             {1, 0, 0},
                                                             {1, 1, 0},
                                                             {0, 1, 0},
                                                             {0, 0, 1},
                                                             {1, 0, 1},
                                                             {1, 1, 1},
                                                             {0, 1, 1}}) {
        corners.emplace_back(c.x() + o.x(), c.y() + o.y(), c.z() + o.z());
    }
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, faces, shape.share_edges, DOUBLE_SIDED, true));
}

inline std::string saved(ENTITY* e) {
    ENTITY_LIST roots;
    roots.add(e);
    return save_entities(roots);
}

}  // namespace stitch_api_test
