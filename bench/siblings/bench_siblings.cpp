// The sibling libraries' repairs on a sheet of n by n unit squares, each on
// a plane of its own (1k, 10k and 100k faces): merging every face into one,
// joining the edges at the vertices the merge leaves on the boundary, and
// looking for crossing edges where there are none (the cost of the search).

#include <benchmark/benchmark.h>

#include "bench/kernel/grid_model.hpp"
#include "platform/boolean/face_merge.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/repair/edge_repairs.hpp"

namespace {

void BM_MergeFacesGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BODY* body = build_grid(n, true);
        state.ResumeTiming();
        int merged = 0;
        benchmark::DoNotOptimize(api_merge_faces(body, merged).ok());
        state.PauseTiming();
        state.counters["merged"] = merged;
        delete_entity(body);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_MergeFacesGrid)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_JoinEdgesAfterMergeGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BODY* body = build_grid(n, true);
        api_merge_faces(body);
        state.ResumeTiming();
        benchmark::DoNotOptimize(optimize_two_edge_vertices(body, -1.0, nullptr, 0, 1e-6).ok());
        state.PauseTiming();
        ENTITY_LIST edges;
        get_edges(body, edges);
        state.counters["edges_left"] = edges.iteration_count();
        delete_entity(body);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_JoinEdgesAfterMergeGrid)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_CrossingEdgeSearchGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* body = build_grid(n, true);
    ENTITY_LIST entities;
    entities.add(body);
    int resolved = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(api_heal_edge_edge_intersection(entities, 1e-6, resolved).ok());
    }
    state.counters["resolved"] = resolved;
    state.SetItemsProcessed(state.iterations() * 2 * n * (n + 1));
    delete_entity(body);
}
BENCHMARK(BM_CrossingEdgeSearchGrid)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

}  // namespace
