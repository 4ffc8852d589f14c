// The geometry entities' costs: save, restore and copy of a sheet whose
// faces and edges carry planes and lines, entity boxes over it, and a
// spline surface's save and restore and backed-up change.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/kernel/grid_model.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace {

// The list does not own the entity: callers wrap the same one in pass after pass and delete it
// themselves at the end.
ENTITY_LIST one(ENTITY* e) {
    ENTITY_LIST l;
    l.add(e);
    return l;
}

// Letting a list of restored roots go out of scope does not delete them, so the restore benchmarks
// call this after each pass.
void delete_roots(const ENTITY_LIST& roots) {
    for (int i = 0; i < roots.count(); ++i) {
        delete_entity(roots[i]);
    }
}

// A bicubic patch of 8 by 8 control points over [0, 1] x [0, 1].
bs3_surface patch() {
    bs3_surface_array a;
    a.degree_u = 3;
    a.degree_v = 3;
    a.num_u = 8;
    a.num_v = 8;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // x and y step by 1/7 and the height cycles through 0, 0.1 and 0.2, so the patch is
            // not flat. For i = 2, j = 3 the point is (2/7, 3/7, 0.2), as 5 % 3 is 2. The index j,
            // along v, runs fastest.
            a.ctrlpts.push_back({i / 7.0, j / 7.0, 0.1 * ((i + j) % 3)});
        }
    }
    // Twelve knots: 8 control points + degree 3 + 1. Each end value stands four times, which
    // clamps the patch to its outer control points, and the four inner knots make five spans. A
    // change of the point count or the degree needs a new vector; v can share it because its count
    // and degree are the same.
    a.knots_u = {0, 0, 0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1};
    a.knots_v = a.knots_u;
    return bs3_surface_from_ctrlpts(a);
}

void BM_SaveGeometryGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* body = build_grid(n, true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = save_entities(one(body));
        // The same body is saved in every pass, so the size from the last pass serves for the
        // counter.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * n * n);
    delete_entity(body);
}
BENCHMARK(BM_SaveGeometryGrid)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RestoreGeometryGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* body = build_grid(n, true);
    const std::string text = save_entities(one(body));
    // The loop needs only the text, so the body it came from can go before the timing starts.
    delete_entity(body);
    for (auto _ : state) {
        const ENTITY_LIST restored = restore_entities(text);
        // Deleting is kept out of the figure, yet has to happen in each pass, or the restored
        // models would pile up in memory.
        state.PauseTiming();
        delete_roots(restored);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_RestoreGeometryGrid)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CopyGeometryGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* body = build_grid(n, true);
    for (auto _ : state) {
        ENTITY* copy = copy_entity(body);
        state.PauseTiming();
        delete_entity(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    delete_entity(body);
}
BENCHMARK(BM_CopyGeometryGrid)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

// Every face's box, as a box search over a sheet would ask for them.
void BM_FaceBoxes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BODY* body = build_grid(n, true);
    for (auto _ : state) {
        QOR::box all;
        // Only the first shell of the first lump is walked; the item count of n * n relies on it
        // holding all the grid's faces.
        for (FACE* f = body->lump()->shell()->face(); f != nullptr; f = f->next()) {
            all |= get_face_box(f);
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    delete_entity(body);
}
BENCHMARK(BM_FaceBoxes)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_SplineSurfaceRoundTrip(benchmark::State& state) {
    SPLINE* s = new SPLINE(spline(patch()));
    for (auto _ : state) {
        // Saving and restoring are both inside the timed part here, unlike in the grid benchmarks,
        // which time them apart.
        const ENTITY_LIST restored = restore_entities(save_entities(one(s)));
        state.PauseTiming();
        delete_roots(restored);
        state.ResumeTiming();
    }
    delete_entity(s);
}
BENCHMARK(BM_SplineSurfaceRoundTrip)->Unit(benchmark::kMicrosecond);

// A backed-up change of a spline surface's data, rolled back.
void BM_SplineEquationForUpdateRolledBack(benchmark::State& state) {
    SPLINE* s = new SPLINE(spline(patch()));
    for (auto _ : state) {
        const outcome result = api_frame(bb_type::trial, [&] {
            // A new patch is built in each pass, so the figure holds its construction as well as
            // the backup and the rollback.
            s->equation_for_update().set_sur(patch());
            // The error leaves the lambda and makes the frame fail, which undoes the change; one
            // entity can therefore serve all the passes.
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED));
        });
        benchmark::DoNotOptimize(result);
    }
    delete_entity(s);
}
BENCHMARK(BM_SplineEquationForUpdateRolledBack)->Unit(benchmark::kMicrosecond);

}  // namespace
