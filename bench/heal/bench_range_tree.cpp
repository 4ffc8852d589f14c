// The stitch's face index: building the box tree from the face boxes of a
// sheet of n unit squares (1k, 10k and 100k faces, in row order as a body
// lists them, widened by a stitch tolerance) and asking it, for every face,
// which faces' boxes overlap its box.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "heal/veviruza/stitch/range_tree.hpp"
#include "platform/base/box.hpp"

namespace {

using face_tree = i_range_tree<int>;

// Lays the faces out row by row on the smallest square grid that holds them. For 1,000 faces the
// side is 32, giving 31 full rows and a last row of 8.
std::vector<QOR::box> sheet_face_boxes(int faces) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(faces))));
    std::vector<QOR::box> boxes;
    boxes.reserve(static_cast<std::size_t>(faces));
    for (int i = 0; i < faces; ++i) {
        const double x = i % side;
        const double y = i / side;
        // Widening makes squares that only touch overlap, and gives the flat boxes some thickness
        // in z.
        boxes.push_back(QOR::box({x, x + 1.0}, {y, y + 1.0}, {0.0, 0.0}).widened(1e-3));
    }
    return boxes;
}

void build(face_tree& tree, const std::vector<QOR::box>& boxes) {
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        tree.insert(boxes[static_cast<std::size_t>(i)], i);
    }
}

// Counts the entries the tree reports for one query box. The count starts at zero and is not
// reset, so each query needs a new counter.
class overlap_counter : public TraverserContextBase<int> {
  public:
    explicit overlap_counter(const QOR::box& query) : query_(query) {}
    bool enclosed(const QOR::box& b) override { return query_ >> b; }
    bool overlaps(const QOR::box& b) override { return query_.overlaps(b); }
    bool overlaps_again(const QOR::box& b) override { return overlaps(b); }
    int visit_entry(const QOR::box&, int) override {
        ++found;
        return 1;
    }
    int visit_node(const face_tree::node&) override { return 1; }
    long long found = 0;

  private:
    QOR::box query_;
};

void BM_RangeTreeBuild(benchmark::State& state) {
    const std::vector<QOR::box> boxes = sheet_face_boxes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The tree is local to the iteration, so its destruction is timed along with the inserts.
        face_tree tree;
        build(tree, boxes);
        benchmark::DoNotOptimize(tree.root());
        state.counters["splits"] = tree.split_counter();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RangeTreeBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RangeTreeQueryEveryFace(benchmark::State& state) {
    const std::vector<QOR::box> boxes = sheet_face_boxes(static_cast<int>(state.range(0)));
    face_tree tree;
    build(tree, boxes);
    long long found = 0;
    for (auto _ : state) {
        // Reset on each pass, so the figure after the loop is that of one pass, however many were
        // run.
        found = 0;
        for (const QOR::box& b : boxes) {
            overlap_counter ctx(b);
            tree.query(ctx);
            found += ctx.found;
        }
        benchmark::DoNotOptimize(found);
    }
    // A face counts itself and its neighbours, corners included: 9 inside the sheet, fewer at its
    // border. For 100 x 100 faces the average is 298 x 298 / 10,000, about 8.88.
    state.counters["overlaps_per_face"] =
        static_cast<double>(found) / static_cast<double>(boxes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RangeTreeQueryEveryFace)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
