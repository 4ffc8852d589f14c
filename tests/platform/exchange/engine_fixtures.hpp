#pragma once
// Small models made with the exchange engine and written to temporary files,
// and the bodies read from them (deleted at the end of the test).

#include <string>

#include "platform/exchange/exchange.hpp"

namespace exchange_test {

// Each answers the path of a file written under the test's temporary folder.
std::string box_file(const std::string& name);              // 10 x 20 x 30 block
std::string sphere_file(const std::string& name);           // seam and two poles
std::string loose_box_faces_file(const std::string& name);  // six faces sharing nothing
std::string two_boxes_sharing_a_face_file(const std::string& name);
std::string lone_edge_and_vertex_file(const std::string& name);
std::string tolerant_box_file(const std::string& name, double tolerance);
std::string text_file(const std::string& name, const std::string& text);

struct read_result {
    explicit read_result(const std::string& path);
    ~read_result();
    read_result(const read_result&) = delete;
    read_result& operator=(const read_result&) = delete;

    ENTITY_LIST bodies;
    exchange_read_report report;
};

}  // namespace exchange_test
