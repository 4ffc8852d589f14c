// Reading the corpus's largest files: the exchange engine's own read against
// our read into bodies (the engine's read plus the conversion) and the counts
// `heal info` makes, in one run, so that the ratio comes from one process.

#include <benchmark/benchmark.h>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace {

std::string corpus_file(const char* relative) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root =
        fs::canonical(fs::path(VZ_PROJECT_ROOT) / "CMakeLists.txt", ec).parent_path();
    const fs::path file = root / ".." / "shared" / "corpus" / relative;
    return fs::exists(file, ec) ? file.string() : std::string();
}

const char* const largest_files[] = {
    "models/Block.stp",
    "models/Motor-c.brep",
    "defects/shading_wrongshape_028.brep",
};

// The benchmark's corpus file, labelled; empty (and the benchmark skipped)
// without the corpus. The engine's console output is turned off, as our
// reader does, so that both reads do the same work.
std::string benchmarked_file(benchmark::State& state) {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const char* relative = largest_files[state.range(0)];
    const std::string path = corpus_file(relative);
    if (path.empty()) {
        state.SkipWithError("no corpus");
    } else {
        state.SetLabel(relative);
    }
    return path;
}

void delete_bodies(const ENTITY_LIST& bodies) {
    for (int i = 0; i < bodies.count(); ++i) {
        delete_entity(bodies[i]);
    }
}

TopoDS_Shape engine_shape_of(const std::string& path) {
    TopoDS_Shape shape;
    if (path.ends_with(".stp")) {
        STEPControl_Reader reader;
        reader.ReadFile(path.c_str());
        reader.TransferRoots();
        shape = reader.OneShape();
    } else {
        BRep_Builder builder;
        BRepTools::Read(shape, path.c_str(), builder);
    }
    return shape;
}

void engine_read(benchmark::State& state) {
    const std::string path = benchmarked_file(state);
    if (path.empty()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine_shape_of(path));
    }
}

// The engine's read and ours in turn, so that a machine whose speed drifts
// during the run still gives a fair ratio: `added` is what our conversion
// and counting add, as a share of the engine's own read time. The second
// argument is 1 for our read as read_bodies does it, in a child process that
// hands the bodies back, and 0 for our read in this process: the difference
// is what guarding the caller against damaged files costs.
void conversion_overhead(benchmark::State& state) {
    const std::string path = benchmarked_file(state);
    if (path.empty()) {
        return;
    }
    const option_saver read_in_child(*find_option("exchange_read_in_child"),
                                     static_cast<int>(state.range(1)));
    state.SetLabel(std::string(largest_files[state.range(0)]) +
                   (state.range(1) != 0 ? ", in a child" : ", here"));
    using clock = std::chrono::steady_clock;
    clock::duration engine{};
    clock::duration ours{};
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        benchmark::DoNotOptimize(engine_shape_of(path));
        const clock::time_point between = clock::now();
        const ENTITY_LIST bodies = read_bodies(path);
        benchmark::DoNotOptimize(summarize_bodies(bodies));
        const clock::time_point end = clock::now();
        engine += between - start;
        ours += end - between;
        state.PauseTiming();
        delete_bodies(bodies);
        state.ResumeTiming();
    }
    state.counters["added"] = (std::chrono::duration<double>(ours).count() /
                               std::chrono::duration<double>(engine).count()) -
                              1.0;
}

void read_into_bodies(benchmark::State& state) {
    const std::string path = benchmarked_file(state);
    if (path.empty()) {
        return;
    }
    for (auto _ : state) {
        const ENTITY_LIST bodies = read_bodies(path);
        benchmark::DoNotOptimize(summarize_bodies(bodies));
        state.PauseTiming();
        delete_bodies(bodies);
        state.ResumeTiming();
    }
}

// The counting part of read_into_bodies alone.
void count_bodies(benchmark::State& state) {
    const std::string path = benchmarked_file(state);
    if (path.empty()) {
        return;
    }
    const ENTITY_LIST bodies = read_bodies(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(summarize_bodies(bodies));
    }
    delete_bodies(bodies);
}

BENCHMARK(engine_read)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(conversion_overhead)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(count_bodies)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(read_into_bodies)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
