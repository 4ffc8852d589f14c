// The whole analytic stage as a caller runs it: the body marked for
// healing, the solver's aggregate attached, analyse, then calculate (the
// tangent snap, the unstable-vertex stages, the check of every arc and the
// rebuild of edges and vertices), on the largest model of the shared corpus
// (models/Block.stp, 533 faces, most of them analytic) and on a faceted
// defect (defects/shading_wrongshape_028.brep, some 1,500 planes whose
// directions nearly all differ, which the evening-out of axis directions
// has to sort through).
//
// Each iteration reads the model afresh outside the timing; analyze_s and
// calculate_s say where the time goes between the two phases (seconds per
// iteration), analytic_faces and edges_rebuilt what the work was, and
// stages the bits of the stages that ran.
//     build/bin/bench_analytic --benchmark_format=json

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

struct phase_times {
    double analyze = 0.0;
    double calculate = 0.0;
};

template <class Step>
double seconds_of(Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int analytic_faces_of(ENTITY* body) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    int analytic = 0;
    for (int i = 0; i < faces.count(); ++i) {
        const SURFACE* s = static_cast<FACE*>(faces[i])->geometry();
        analytic += s != nullptr && s->has_equation() && !is_SPLINE(s) ? 1 : 0;
    }
    return analytic;
}

// What one run did, summed over the iterations.
struct run_totals {
    int analytic_faces = 0;
    int edges_rebuilt = 0;
    int edges_failed = 0;
    unsigned stages = 0;
};

void run_analytic_stage(BODY* body, phase_times& times, run_totals& totals) {
    zm_attach_healing_attribs(body);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    auto* aggregate = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    times.analyze += seconds_of([&] { aggregate->analyze(); });
    times.calculate += seconds_of([&] { aggregate->calculate(); });
    const ntq_analytic_solver_results& r = aggregate->calculation_results();
    totals.edges_rebuilt += r.fields[2];
    totals.edges_failed += r.fields[3];
    totals.stages |= aggregate->stages_performed();
}

void report(benchmark::State& state, const phase_times& times, const run_totals& totals) {
    const double n = static_cast<double>(state.iterations());
    state.counters["analyze_s"] = times.analyze / n;
    state.counters["calculate_s"] = times.calculate / n;
    state.counters["analytic_faces"] = totals.analytic_faces;
    state.counters["edges_rebuilt"] = totals.edges_rebuilt / n;
    state.counters["edges_failed"] = totals.edges_failed / n;
    state.counters["stages"] = totals.stages;
}

void run_analytic_stage_on(benchmark::State& state, const char* model_file) {
    const std::string dir = corpus::corpus_dir();
    if (dir.empty()) {
        state.SkipWithError("no shared corpus");
        return;
    }
    initialize_healing();
    phase_times times;
    run_totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        corpus::read_model model(dir + "/" + model_file);
        totals.analytic_faces = 0;
        state.ResumeTiming();
        for (int i = 0; i < model.bodies.count(); ++i) {
            if (auto* b = static_cast<BODY*>(model.bodies[i])) {
                state.PauseTiming();
                totals.analytic_faces += analytic_faces_of(b);
                state.ResumeTiming();
                run_analytic_stage(b, times, totals);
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
    report(state, times, totals);
    terminate_healing();
}

void BM_analytic_stage_largest_corpus_model(benchmark::State& state) {
    run_analytic_stage_on(state, "models/Block.stp");
}
BENCHMARK(BM_analytic_stage_largest_corpus_model)->Unit(benchmark::kSecond)->Iterations(3);

void BM_analytic_stage_faceted_defect(benchmark::State& state) {
    run_analytic_stage_on(state, "defects/shading_wrongshape_028.brep");
}
BENCHMARK(BM_analytic_stage_faceted_defect)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
