#pragma once
// Small models for the topology utilities' tests, on top of the kernel's
// test builder.

#include <string>
#include <vector>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace toputil_test {

// Two unit cubes in one shell of one lump; the second starts at `offset`
// from the first's origin. Offset (1, 1, 1) makes them share one vertex,
// (1, 1, 0) one vertical edge. The builder links a shared vertex to the
// first cube only; the links are then repaired to one per edge group.
inline BODY* make_two_cubes(const QOR::position& offset) {
    std::vector<QOR::position> corners;
    const std::vector<QOR::position> unit = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::vector<int> index_of_second;
    for (const QOR::position& p : unit) {
        corners.push_back(p);
    }
    for (const QOR::position& p : unit) {
        const QOR::position q(p.x() + offset.x(), p.y() + offset.y(), p.z() + offset.z());
        int found = -1;
        for (std::size_t i = 0; i < unit.size(); ++i) {
            if (unit[i].x() == q.x() && unit[i].y() == q.y() && unit[i].z() == q.z()) {
                found = static_cast<int>(i);
            }
        }
        if (found < 0) {
            found = static_cast<int>(corners.size());
            corners.push_back(q);
        }
        index_of_second.push_back(found);
    }
    const std::vector<kernel_test::polygon> cube = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                    {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    std::vector<kernel_test::polygon> faces = cube;
    for (const kernel_test::polygon& p : cube) {
        kernel_test::polygon q;
        for (int i : p) {
            q.push_back(index_of_second[static_cast<std::size_t>(i)]);
        }
        faces.push_back(q);
    }
    BODY* body = kernel_test::body_of_shell(kernel_test::build_shell(corners, faces, true));
    int repairs = 0;
    api_fix_edge_group(body, repairs);
    return body;
}

// Two unit squares in one body, the second beside the first along x with
// its own edges and vertices, moved by `dy` along y.
inline BODY* make_two_sheets(double dy) {
    const std::vector<QOR::position> corners = {{0, 0, 0},      {1, 0, 0},     {1, 1, 0},
                                                {0, 1, 0},      {1, dy, 0},    {2, dy, 0},
                                                {2, 1 + dy, 0}, {1, 1 + dy, 0}};
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED));
}

// A wire through the points, edge i from point i to point i + 1 on
// curves[i] (forward), its coedges in one chain; `closed` joins the last
// point back to the first vertex. Added to `body` (a new body when null).
inline BODY* add_wire(const std::vector<QOR::position>& points, const std::vector<CURVE*>& curves,
                      bool closed, BODY* body = nullptr) {
    std::vector<VERTEX*> vertices;
    for (const QOR::position& p : points) {
        vertices.push_back(new VERTEX(new APOINT(p)));
    }
    if (closed) {
        vertices.push_back(vertices.front());
    }
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        auto* edge = new EDGE(vertices[i], vertices[i + 1], curves[i], FORWARD);
        last = new COEDGE(edge, FORWARD, last, nullptr);
        if (first == nullptr) {
            first = last;
        }
    }
    if (closed) {
        last->set_next(first);
        first->set_previous(last);
    }
    auto* wire = new WIRE(first);
    if (body == nullptr) {
        body = new BODY;
    }
    wire->set_next(body->wire());
    body->set_wire(wire);
    wire->set_body(body);
    return body;
}

// The saved text of everything under the entity.
inline std::string saved(ENTITY* e) {
    ENTITY_LIST roots;
    roots.add(e);
    return save_entities(roots);
}

// Runs `operation` in a frame that then fails, so that the frame rolls it
// back. `changed` tells whether the operation changed the save of `root`;
// the answer, whether the save after the roll-back is the save before, byte
// for byte.
template <class Operation>
bool rolls_back_exactly(ENTITY* root, Operation&& operation, bool& changed) {
    const std::string before = saved(root);
    const outcome failed = api_frame(bb_type::api, [&](outcome& result) {
        operation();
        changed = saved(root) != before;
        result = kernel_api_failure();
    });
    return !failed.ok() && saved(root) == before;
}

inline int count_of(ENTITY* e, void (*gather)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST out;
    gather(e, out);
    return out.iteration_count();
}

}  // namespace toputil_test
