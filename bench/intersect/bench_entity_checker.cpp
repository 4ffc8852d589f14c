// The entity checker and the shape bridge on sheets of n x n unit squares
// (up to 100,000 faces for the checker, which runs inside `heal info`):
// both should grow linearly with the face count.

#include <vector>

#include <benchmark/benchmark.h>

#include "platform/intersect/containment.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/topology.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// n x n unit squares sharing their edges, with planes and straights.
BODY* grid_sheet(int n) {
    std::vector<QOR::position> corners;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            corners.emplace_back(i, j, 0);
        }
    }
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    std::vector<kernel_test::polygon> faces;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return kernel_test::body_of_shell(
        kernel_test::build_shell(corners, faces, true, DOUBLE_SIDED, true));
}

void BM_check_grid_sheet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* sheet = grid_sheet(n);
    for (auto _ : state) {
        CHECK_ENTITY checker(sheet);
        benchmark::DoNotOptimize(checker.compute());
        benchmark::DoNotOptimize(checker.get_problem_count());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    kernel_test::delete_model(sheet);
}
BENCHMARK(BM_check_grid_sheet)->Arg(10)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_bridge_grid_sheet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* sheet = grid_sheet(n);
    for (auto _ : state) {
        intersect_internal::shape_bridge bridge;
        benchmark::DoNotOptimize(bridge.shape_of(sheet));
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    kernel_test::delete_model(sheet);
}
BENCHMARK(BM_bridge_grid_sheet)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_point_in_block(benchmark::State& state) {
    BODY* block = kernel_test::make_block_with_geometry();
    for (auto _ : state) {
        benchmark::DoNotOptimize(point_in_shell({0.5, 0.5, 0.5}, block->lump()->shell()));
    }
    kernel_test::delete_model(block);
}
BENCHMARK(BM_point_in_block);

}  // namespace
