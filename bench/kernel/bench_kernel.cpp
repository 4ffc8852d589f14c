// The entity model's costs: building topology, list add and lookup, and
// frames that back up a million entities and commit or roll back.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/kernel/grid_model.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace {

void BM_BuildTopology(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BODY* body = build_grid(n);
        benchmark::DoNotOptimize(body);
        // Only the building is timed; the body is deleted with the clock stopped, so that one
        // model at a time is in memory.
        state.PauseTiming();
        delete_entity(body);
        state.ResumeTiming();
    }
    state.counters["faces"] = n * n;
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_BuildTopology)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

void BM_DeleteTopology(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The reverse of BM_BuildTopology: deleting uses the body up, so each pass needs a new
        // one, built off the clock. At n = 316 that is 99,856 faces.
        state.PauseTiming();
        BODY* body = build_grid(n);
        state.ResumeTiming();
        delete_entity(body);
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_DeleteTopology)->Arg(316)->Unit(benchmark::kMillisecond);

// The caller has to hand the points to lose_points when done, as the vector holds plain pointers
// and frees nothing.
std::vector<APOINT*> make_points(int count) {
    std::vector<APOINT*> points;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.push_back(new APOINT(i, 0, 0));
    }
    return points;
}

void lose_points(std::vector<APOINT*>& points) {
    for (APOINT* p : points) {
        p->lose();
    }
}

void BM_EntityListAddLookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<APOINT*> points = make_points(count);
    for (auto _ : state) {
        ENTITY_LIST list;
        for (APOINT* p : points) {
            list.add(p);
        }
        long found = 0;
        for (APOINT* p : points) {
            // The results are summed and the sum is used below, so that the compiler cannot drop
            // the lookups.
            found += list.lookup(p);
        }
        benchmark::DoNotOptimize(found);
    }
    // Two items for each point: one add and one lookup.
    state.SetItemsProcessed(state.iterations() * count * 2);
    lose_points(points);
}
BENCHMARK(BM_EntityListAddLookup)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A frame that backs up and changes every point, then commits or fails.
void frame_of_backups(benchmark::State& state, bool fail) {
    const int count = static_cast<int>(state.range(0));
    std::vector<APOINT*> points = make_points(count);
    double shift = 0.0;
    for (auto _ : state) {
        // After a commit the points keep the coordinates of the last pass, so a growing shift
        // gives the next pass a value that differs from them.
        shift += 1.0;
        const outcome result = api_frame(bb_type::api, [&](outcome& r) {
            for (APOINT* p : points) {
                p->set_coords(QOR::position(shift, 0, 0));
            }
            if (fail) {
                // Failure is reported through the outcome here, not by raising an error: the
                // lambda returns normally after changing every point, and the frame then rolls all
                // of them back.
                r = kernel_api_failure();
            }
        });
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * count);
    lose_points(points);
}

void BM_FrameBackupsCommit(benchmark::State& state) {
    frame_of_backups(state, false);
}
// Does the same changes as the commit benchmark over the same number of points, so the two figures
// differ by how the frame ends.
void BM_FrameBackupsRollBack(benchmark::State& state) {
    frame_of_backups(state, true);
}
BENCHMARK(BM_FrameBackupsCommit)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBackupsRollBack)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The cost of a backup does not grow with the model: 1000 backups in a
// frame over models of growing size.
void BM_BackupCostAgainstModelSize(benchmark::State& state) {
    std::vector<APOINT*> points = make_points(static_cast<int>(state.range(0)));
    // The stride spreads the backups over the whole model: 1 for 1000 points, 100 for 100,000 and
    // 1000 for 1,000,000, which gives 1000 backups each time. Sizes have to be multiples of 1000
    // to match the item count below, and under 1000 the stride would be 0 and the inner loop would
    // not end.
    const size_t stride = points.size() / 1000;
    for (auto _ : state) {
        api_frame(bb_type::api, [&] {
            for (size_t i = 0; i < points.size(); i += stride) {
                points[i]->set_coords(QOR::position(1, 2, 3));
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    lose_points(points);
}
BENCHMARK(BM_BackupCostAgainstModelSize)->Arg(1000)->Arg(100000)->Arg(1000000);

// Repeated backups of one entity in one frame are one bulletin.
void BM_RepeatedBackup(benchmark::State& state) {
    auto* p = new APOINT(0, 0, 0);
    // The frame encloses the timing loop, so all passes fall into one frame and its opening and
    // closing are not timed. With the frame inside the loop, each pass would measure a first
    // backup instead of a repeated one.
    api_frame(bb_type::api, [&] {
        for (auto _ : state) {
            p->backup();
        }
    });
    p->lose();
}
BENCHMARK(BM_RepeatedBackup);

}  // namespace
