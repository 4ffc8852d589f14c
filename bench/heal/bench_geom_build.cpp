// The rebuild of edges and vertices that geometry building runs after the
// analytic solver moved surfaces, on the largest model of the shared corpus
// by faces (models/Block.stp, 533 faces) and on a flat sheet of 100 x 100
// square faces, each on its own plane. Nothing moved the surfaces, so the
// figures are those of the checks and intersections that find each edge
// and vertex in place: the floor the rebuild costs on a sound body.
//
// Each iteration reads (or builds) the body afresh outside the timing, marks
// it for geometry building, then times the rebuild's steps one by one;
// merge_s, reintersect_s, vertices_s and project_s say where the time goes
// (seconds per iteration), and the counts (edges rebuilt and failed,
// vertices intersected and projected) what the work was.
//     build/bin/bench_geom_build --benchmark_format=json

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/geom_bld/edge_rebuild.hpp"
#include "heal/veviruza/geom_bld/gb_util_edit.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// The solver's default allowance for a surface move, as the rebuild stage
// passes it.
constexpr double solver_tol = 0.01;

struct step_times {
    double merge = 0.0;
    double reintersect = 0.0;
    double vertices = 0.0;
    double project = 0.0;
};

template <class Step>
double seconds_of(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Marks the body and runs the rebuild's steps, each timed.
void rebuild(BODY* body, step_times& times, ntq_geombld_options& counts) {
    zm_attach_healing_attribs(body);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    times.merge += seconds_of([&] { zm_merge_edges_between_face_pairs(body, 1, 1, 1); });
    times.reintersect +=
        seconds_of([&] { zm_reintersect_edges(body, counts, 1, 0, nullptr, solver_tol); });
    times.vertices +=
        seconds_of([&] { zm_rebuild_vertices_by_intersection(body, counts, solver_tol); });
    times.project += seconds_of([&] { zm_project_vertices(body, counts); });
}

void report(benchmark::State& state, const step_times& times, const ntq_geombld_options& counts,
            int faces) {
    const double n = static_cast<double>(state.iterations());
    state.counters["faces"] = faces;
    state.counters["merge_s"] = times.merge / n;
    state.counters["reintersect_s"] = times.reintersect / n;
    state.counters["vertices_s"] = times.vertices / n;
    state.counters["project_s"] = times.project / n;
    state.counters["edges_rebuilt"] = counts.edges_reintersected / n;
    state.counters["edges_failed"] = counts.edges_failed / n;
    state.counters["vertices_intersected"] = counts.vertices_intersected / n;
    state.counters["vertices_projected"] = counts.vertices_projected / n;
}

int faces_of(ENTITY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    return faces.iteration_count();
}

void BM_rebuild_largest_corpus_model(benchmark::State& state) {
    const std::string dir = corpus::corpus_dir();
    if (dir.empty()) {
        state.SkipWithError("no shared corpus");
        return;
    }
    initialize_healing();
    step_times times;
    ntq_geombld_options counts;
    int faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        corpus::read_model model(dir + "/models/Block.stp");
        state.ResumeTiming();
        faces = 0;
        for (int i = 0; i < model.bodies.count(); ++i) {
            if (auto* b = static_cast<BODY*>(model.bodies[i])) {
                faces += faces_of(b);
                rebuild(b, times, counts);
            }
        }
        state.PauseTiming();
        for (int i = 0; i < model.bodies.count(); ++i) {
            if (auto* b = static_cast<BODY*>(model.bodies[i])) {
                zm_detach_healing_attribs(b);
            }
        }
        state.ResumeTiming();
    }
    report(state, times, counts, faces);
    terminate_healing();
}
BENCHMARK(BM_rebuild_largest_corpus_model)->Unit(benchmark::kSecond)->Iterations(1);

void BM_rebuild_sheet_of_square_faces(benchmark::State& state) {
    initialize_healing();
    step_times times;
    ntq_geombld_options counts;
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BODY* sheet = kernel_test::make_grid_sheet(side, side, true);
        state.ResumeTiming();
        rebuild(sheet, times, counts);
        state.PauseTiming();
        zm_detach_healing_attribs(sheet);
        kernel_test::delete_model(sheet);
        state.ResumeTiming();
    }
    report(state, times, counts, side * side);
    terminate_healing();
}
BENCHMARK(BM_rebuild_sheet_of_square_faces)
    ->Arg(32)
    ->Arg(100)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
