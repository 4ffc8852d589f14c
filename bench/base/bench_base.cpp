/*
 * Times four base operations: a trapped call that returns normally, one that raises an error, the
 * union of boxes and the application of a composed transform. The last two carry their result into
 * the next iteration.
 */
#include <benchmark/benchmark.h>

#include "platform/base/box.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/transf.hpp"

namespace {

void BM_error_trap_success(benchmark::State& state) {
    int calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(trapped_call([&] { ++calls; }));
    }
}
BENCHMARK(BM_error_trap_success);

void BM_error_trap_raise(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(trapped_call([] { sys_error(base_error_code(0)); }));
    }
}
BENCHMARK(BM_error_trap_raise);

void BM_box_union(benchmark::State& state) {
    QOR::box b;
    double x = 0.0;
    for (auto _ : state) {
        // From the second iteration on, the growing x puts the point outside the box so far, so
        // the union has to extend it.
        b |= QOR::box(QOR::position(x, -x, 0.5 * x));
        x += 1e-3;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_box_union);

void BM_transf_apply(benchmark::State& state) {
    const QOR::transf t = QOR::rotate_transf(0.3, {1, 2, 3}) * QOR::translate_transf({1, 0, 0});
    QOR::position p(1, 2, 3);
    for (auto _ : state) {
        p = t.apply(p);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_transf_apply);

}  // namespace
