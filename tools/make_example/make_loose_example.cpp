// Writes the shipped example: the six sides of a 60 x 40 x 30 box, each cut
// into a grid of square-ish faces that share nothing, every face moved by a
// small pseudo-random offset so that the gaps between neighbours are up to
// `gap` wide. That is what a translator typically hands the stitcher.
//
// usage: make_loose_example OUTPUT [CELLS_PER_SIDE [GAP]]

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/errors.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

struct side {
    QOR::position origin;
    QOR::vector u;  // the side's edges, u x v pointing outwards
    QOR::vector v;
};

std::vector<side> box_sides(double dx, double dy, double dz) {
    return {
        {{0, 0, 0}, {0, dy, 0}, {dx, 0, 0}},   // bottom
        {{0, 0, dz}, {dx, 0, 0}, {0, dy, 0}},  // top
        {{0, 0, 0}, {dx, 0, 0}, {0, 0, dz}},   // front
        {{0, dy, 0}, {0, 0, dz}, {dx, 0, 0}},  // back
        {{0, 0, 0}, {0, 0, dz}, {0, dy, 0}},   // left
        {{dx, 0, 0}, {0, dy, 0}, {0, 0, dz}},  // right
    };
}

EDGE* straight_edge(VERTEX* a, VERTEX* b) {
    const QOR::vector d = b->position() - a->position();
    auto* line = new STRAIGHT(a->position(), QOR::unit_vector(d));
    auto* edge = new EDGE(a, b, line, FORWARD);
    const QOR::interval range(0.0, d.len());
    edge->set_param_range(range);
    return edge;
}

// One quadrilateral face on its own four edges and vertices.
FACE* quad_face(const QOR::position corners[4], const QOR::unit_vector& normal) {
    VERTEX* v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = new VERTEX(new APOINT(corners[i]));
    }
    COEDGE* first = nullptr;
    COEDGE* last = nullptr;
    for (int i = 0; i < 4; ++i) {
        last = new COEDGE(straight_edge(v[i], v[(i + 1) % 4]), FORWARD, last, nullptr);
        if (first == nullptr) {
            first = last;
        }
    }
    last->set_next(first);
    first->set_previous(last);
    auto* face = new FACE(new LOOP(first), nullptr, new PLANE(corners[0], normal), FORWARD);
    face->set_sides(DOUBLE_SIDED);
    return face;
}

BODY* loose_box(int cells, double gap, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-0.5 * gap, 0.5 * gap);
    FACE* first = nullptr;
    FACE* last = nullptr;
    for (const side& s : box_sides(60.0, 40.0, 30.0)) {
        const QOR::unit_vector normal(QOR::cross(s.u, s.v));
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const QOR::vector shift(offset(random), offset(random), offset(random));
                auto at = [&](int a, int b) {
                    return s.origin + s.u * (static_cast<double>(a) / cells) +
                           s.v * (static_cast<double>(b) / cells) + shift;
                };
                const QOR::position corners[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1),
                                                  at(i, j + 1)};
                FACE* face = quad_face(corners, normal);
                if (last != nullptr) {
                    last->set_next(face);
                } else {
                    first = face;
                }
                last = face;
            }
        }
    }
    return new BODY(new LUMP(new SHELL(first)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_loose_example OUTPUT [CELLS_PER_SIDE [GAP]]\n";
        return 2;
    }
    const int cells = argc > 2 ? std::atoi(argv[2]) : 8;
    const double gap = argc > 3 ? std::atof(argv[3]) : 1e-3;
    if (cells < 1) {
        std::cerr << "make_loose_example: CELLS_PER_SIDE must be at least 1\n";
        return 2;
    }
    try {
        ENTITY_LIST bodies;
        bodies.add(loose_box(cells, gap, 20240607u));
        write_bodies(bodies, argv[1]);
    } catch (const obri_exception& e) {
        std::cerr << "make_loose_example: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
