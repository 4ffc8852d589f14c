// The stitch of loose faces against its peer, the exchange engine's sewing,
// on the same faces at the same tolerance, in one run: the crankshaft's 137
// loose faces (the corpus's loose/SampleCrankshaft4A_gap1e-5.brep) as they
// are and repeated 50, 200 and 730 times side by side (6,850, 27,400 and
// 100,000 faces).
//
// Each measurement runs in a child process of its own that first loads the
// faces: the time is that of the stitch alone (wall time as the benchmark's
// time, processor time as cpu_s, steadier on a busy machine), peak_mb the
// highest resident set during it, loaded_mb the resident set it started
// from. The counts of the result (faces, edges, vertices, free_edges,
// shells) are reported for both sides, so that a reader sees whether they
// gave the same result; tolerance is the tolerance used.
//
// The peer sews at the largest tolerance our stitch analysis allows the
// input (the one its tolerance schedule ends at), measured on the source
// file: repeating it only widens the box, and past a diagonal of 10 the
// analysis's tolerance no longer depends on it.
//
// Our side runs twice: our_stitch is the whole stitch a user runs (the core
// stitch: the stitch aggregate's phases and the finishing steps),
// our_stitch_phases the analyse, calculate, fix and repair phases alone, so
// that the finishing steps' share shows. By default the peer and the phases
// run at 1, 50 and 200 copies and the whole stitch at 1 and 50, for as long
// as its finishing steps grow faster than the faces; every size, 730 copies
// (about seven minutes for the peer) among them, with VZ_BENCH_STITCH_ALL=1
// in the environment. One side at one size alone:
//     VZ_BENCH_STITCH_ALL=1 build/bin/bench_stitch --benchmark_format=json
//         --benchmark_filter='our_stitch/copies:730/'

#include <benchmark/benchmark.h>
#include <BRepBuilderAPI_Sewing.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/heal/child_measure.hpp"
#include "bench/heal/repeated_faces.hpp"
#include "heal/veviruza/attrib/preheal_analysis.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/exchange/model_summary.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/loose_stitch.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

using bench_stitch::repeated_faces_file;
using bench_stitch::run_in_child;
using bench_stitch::work_figures;
using bench_stitch::work_meter;

constexpr const char* source_file = "loose/SampleCrankshaft4A_gap1e-5.brep";

// What one side's stitch took and gave.
struct stitch_record {
    work_figures figures;
    double tolerance = 0.0;
    int faces = 0;
    int edges = 0;
    int vertices = 0;
    int free_edges = 0;
    int shells = 0;
};

std::string source_path() {
    const std::string dir = corpus::corpus_dir();
    return dir.empty() ? std::string() : dir + "/" + source_file;
}

// The input of `copies` copies, made once per run and removed at its end.
const std::string& input_path(int copies) {
    static std::map<int, std::unique_ptr<repeated_faces_file>> files;
    std::unique_ptr<repeated_faces_file>& file = files[copies];
    if (!file) {
        file = std::make_unique<repeated_faces_file>(source_path(), copies);
    }
    return file->path();
}

// The largest tolerance our stitch analysis allows the source's faces.
double analysed_max_tolerance() {
    struct answer {
        double tolerance;
    };
    static const double tolerance = run_in_child<answer>([] {
                                        initialize_healing();
                                        corpus::read_model model(source_path());
                                        ntq_anal_stitch_results results;
                                        ntq_stitch_options options;
                                        ntq_analyze_stitch(model.bodies, &results, &options);
                                        return answer{results.max_tol};
                                    }).tolerance;
    return tolerance;
}

int engine_count(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
    TopTools_IndexedMapOfShape found;
    TopExp::MapShapes(shape, kind, found);
    return found.Extent();
}

stitch_record peer_sewing_of(const std::string& path, double tolerance) {
    const TopoDS_Shape faces = bench_stitch::read_engine_shape(path);
    stitch_record r;
    r.tolerance = tolerance;
    const work_meter meter;
    BRepBuilderAPI_Sewing sewing(tolerance);
    for (TopExp_Explorer it(faces, TopAbs_FACE); it.More(); it.Next()) {
        sewing.Add(it.Current());
    }
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    r.figures = meter.stop();
    r.faces = engine_count(sewn, TopAbs_FACE);
    r.edges = engine_count(sewn, TopAbs_EDGE);
    r.vertices = engine_count(sewn, TopAbs_VERTEX);
    r.free_edges = sewing.NbFreeEdges();
    r.shells = engine_count(sewn, TopAbs_SHELL);
    return r;
}

using our_road = corpus::loose_stitch (*)(BODY*& body);

// Our stitch of the file's faces along one road, as the corpus rows run it.
stitch_record our_stitch_of(const std::string& path, our_road stitch) {
    initialize_healing();
    corpus::read_model model(path);
    if (model.bodies.count() != 1) {
        throw std::runtime_error(path + " read as " + std::to_string(model.bodies.count()) +
                                 " bodies, not one sheet of loose faces");
    }
    BODY* body = static_cast<BODY*>(model.bodies[0]);
    stitch_record r;
    const work_meter meter;
    const corpus::loose_stitch stitched = stitch(body);
    r.figures = meter.stop();
    model.bodies.clear();
    model.bodies.add(body);
    if (!stitched.result.ok()) {
        throw std::runtime_error("the stitch failed: " + stitched.result.message());
    }
    const model_summary s = summarize_bodies(model.bodies);
    r.tolerance = stitched.max_tolerance;
    r.faces = s.faces;
    r.edges = s.edges;
    r.vertices = s.vertices;
    r.free_edges = s.free_edges;
    r.shells = s.shells;
    return r;
}

void report(benchmark::State& state, const stitch_record& r) {
    state.SetIterationTime(r.figures.wall_seconds);
    state.counters["cpu_s"] = r.figures.cpu_seconds;
    state.counters["loaded_mb"] = r.figures.loaded_mb;
    state.counters["peak_mb"] = r.figures.peak_mb;
    state.counters["tolerance"] = r.tolerance;
    state.counters["faces"] = r.faces;
    state.counters["edges"] = r.edges;
    state.counters["vertices"] = r.vertices;
    state.counters["free_edges"] = r.free_edges;
    state.counters["shells"] = r.shells;
}

// One side's stitch of the input of state.range(0) copies, in a child.
void measure(benchmark::State& state,
             const std::function<stitch_record(const std::string& path)>& stitch) {
    if (source_path().empty()) {
        state.SkipWithError("no corpus at ../shared/corpus");
        return;
    }
    try {
        const std::string& path = input_path(static_cast<int>(state.range(0)));
        for (auto _ : state) {
            report(state, run_in_child<stitch_record>([&] { return stitch(path); }));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The whole stitch: analyse, calculate, fix and repair, the core stitch's
// finishing steps and the end of healing.
void our_stitch(benchmark::State& state) {
    measure(state, [](const std::string& path) {
        return our_stitch_of(path, corpus::stitch_loose_faces);
    });
}

// The four phases alone, without the finishing steps.
void our_stitch_phases(benchmark::State& state) {
    measure(state, [](const std::string& path) {
        return our_stitch_of(path, corpus::stitch_loose_faces_in_phases);
    });
}

void peer_sewing(benchmark::State& state) {
    if (source_path().empty()) {
        state.SkipWithError("no corpus at ../shared/corpus");
        return;
    }
    const double tolerance = analysed_max_tolerance();
    measure(state,
            [tolerance](const std::string& path) { return peer_sewing_of(path, tolerance); });
}

bool everything_wanted() {
    const char* all = std::getenv("VZ_BENCH_STITCH_ALL");
    return all != nullptr && std::string(all) == "1";
}

// Each size once, up to `most` copies by default and all of them with
// VZ_BENCH_STITCH_ALL=1: a single stitch of 27,400 faces is already tens of
// seconds for the peer.
void sizes(benchmark::internal::Benchmark* b, int most) {
    b->ArgName("copies");
    for (const int copies : {1, 50, 200, 730}) {
        if (copies <= most || everything_wanted()) {
            b->Arg(copies);
        }
    }
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

const bool registered = [] {
    sizes(benchmark::RegisterBenchmark("our_stitch", our_stitch), 50);
    sizes(benchmark::RegisterBenchmark("our_stitch_phases", our_stitch_phases), 200);
    sizes(benchmark::RegisterBenchmark("peer_sewing", peer_sewing), 200);
    return true;
}();

}  // namespace
