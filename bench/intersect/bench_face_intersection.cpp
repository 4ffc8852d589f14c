// Face-face intersection as the lump intersection check calls it: once per
// pair of faces whose boxes meet, the answer body deleted at once.

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/intersect/containment.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

std::vector<QOR::position> square(double x0, double y0, double z = 0.0) {
    return {{x0, y0, z}, {x0 + 1, y0, z}, {x0 + 1, y0 + 1, z}, {x0, y0 + 1, z}};
}

// Two loose planar faces in one sheet body, the second's corners given.
BODY* face_pair(const std::vector<QOR::position>& second) {
    std::vector<QOR::position> corners = square(0, 0);
    corners.insert(corners.end(), second.begin(), second.end());
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}}, false, DOUBLE_SIDED, true));
}

void run_pair(benchmark::State& state, const std::vector<QOR::position>& second) {
    BODY* body = face_pair(second);
    FACE* a = body->lump()->shell()->first_face();
    FACE* b = a->next_face();
    for (auto _ : state) {
        BODY* met = nullptr;
        benchmark::DoNotOptimize(api_fafa_int(a, b, met));
        if (met != nullptr) {
            api_del_entity(met);
        }
    }
    kernel_test::delete_model(body);
}

void BM_fafa_crossing(benchmark::State& state) {
    run_pair(state, {{0.5, -1, -1}, {0.5, 2, -1}, {0.5, 2, 1}, {0.5, -1, 1}});
}
BENCHMARK(BM_fafa_crossing);

void BM_fafa_overlapping_on_one_plane(benchmark::State& state) {
    run_pair(state, square(0.5, 0.25));
}
BENCHMARK(BM_fafa_overlapping_on_one_plane);

// Boxes that meet, faces that do not.
void BM_fafa_apart(benchmark::State& state) {
    run_pair(state, {{0.8, 1.3, 0}, {1.3, 0.8, 0}, {1.8, 1.3, 0}, {1.3, 1.8, 0}});
}
BENCHMARK(BM_fafa_apart);

}  // namespace
