#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "heal/veviruza/stitch/range_tree.hpp"
#include "platform/base/box.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"

namespace {

using tree = i_range_tree<int>;
using node = tree::node;

QOR::box cube(double x, double y, double z, double size) {
    return {{x, x + size}, {y, y + size}, {z, z + size}};
}

// Collects the payloads of the entries whose boxes overlap the query box,
// in the order the traversal meets them, and counts the context's calls.
class overlap_collector : public TraverserContextBase<int> {
  public:
    explicit overlap_collector(const QOR::box& query) : query_(query) {}
    bool enclosed(const QOR::box& b) override { return query_ >> b; }
    bool overlaps(const QOR::box& b) override {
        ++overlap_tests;
        return query_.overlaps(b);
    }
    bool overlaps_again(const QOR::box& b) override { return overlaps(b); }
    int visit_entry(const QOR::box&, int payload) override {
        found.push_back(payload);
        return static_cast<int>(found.size()) == stop_after ? 0 : 1;
    }
    int visit_node(const node&) override { return node_answer; }

    std::vector<int> found;
    int overlap_tests = 0;
    int stop_after = -1;
    int node_answer = 1;

  private:
    QOR::box query_;
};

std::vector<int> query(const tree& t, const QOR::box& b) {
    overlap_collector ctx(b);
    t.query(ctx);
    return ctx.found;
}

// Every node's box is the union of its children's, no node holds more than
// 32 children, children counts match the rings, and all entries lie at one
// depth; answers that depth.
int check_structure(const node* n, int depth = 0) {
    if (n->is_entry()) {
        return depth;
    }
    EXPECT_LE(n->count(), tree::maximum_children);
    QOR::box united = QOR::box::unset();
    int children = 0;
    int entry_depth = -1;
    for (const node* c = n->first_child(); c != nullptr;
         c = c == n->last_child() ? nullptr : c->next()) {
        united = united | c->box();
        ++children;
        EXPECT_EQ(c->is_entry(), n->is_leaf_level());
        const int d = check_structure(c, depth + 1);
        if (entry_depth < 0) {
            entry_depth = d;
        }
        EXPECT_EQ(d, entry_depth);
    }
    EXPECT_EQ(children, n->count());
    EXPECT_EQ(united.x_range(), n->box().x_range());
    EXPECT_EQ(united.y_range(), n->box().y_range());
    EXPECT_EQ(united.z_range(), n->box().z_range());
    return entry_depth;
}

std::vector<int> payloads_below(const node* n) {
    if (n->is_entry()) {
        return {n->payload()};
    }
    std::vector<int> all;
    for (const node* c = n->first_child(); c != nullptr;
         c = c == n->last_child() ? nullptr : c->next()) {
        const std::vector<int> below = payloads_below(c);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

// Doubles in [0, 1) straight from the engine, so the boxes are the same on
// every standard library.
double unit(std::mt19937& engine) {
    return static_cast<double>(engine()) / 4294967296.0;
}

TEST(RangeTree, QueriesMatchABruteForceScanOnRandomBoxes) {
    std::mt19937 engine(20261227u);
    std::vector<QOR::box> boxes;
    tree t;
    for (int i = 0; i < 4000; ++i) {
        // Face-sized boxes (flat ones among them) in a 100-unit cube.
        const double x = 100.0 * unit(engine), y = 100.0 * unit(engine), z = 100.0 * unit(engine);
        const double dx = 4.0 * unit(engine), dy = 4.0 * unit(engine);
        const double dz = i % 3 == 0 ? 0.0 : 4.0 * unit(engine);
        boxes.push_back({{x, x + dx}, {y, y + dy}, {z, z + dz}});
        t.insert(boxes.back(), i);
    }
    EXPECT_EQ(t.entry_count(), 4000);
    EXPECT_GT(check_structure(t.root()), 1);

    std::vector<QOR::box> queries(boxes.begin(), boxes.begin() + 400);
    queries.push_back(cube(-10.0, -10.0, -10.0, 200.0));  // encloses everything
    queries.push_back(cube(200.0, 200.0, 200.0, 1.0));    // meets nothing
    queries.push_back(cube(40.0, 40.0, 40.0, 20.0));
    for (const QOR::box& q : queries) {
        std::vector<int> expected;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (q.overlaps(boxes[static_cast<std::size_t>(i)])) {
                expected.push_back(i);
            }
        }
        std::vector<int> found = query(t, q);
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, expected);
    }
}

TEST(RangeTree, TheThirtyThirdEntrySplitsTheLeafRootUnderANewInternalRoot) {
    tree t;
    for (int i = 0; i < 32; ++i) {
        t.insert(cube(i, 0.0, 0.0, 0.5), i);
    }
    ASSERT_TRUE(t.root()->is_leaf_level());
    EXPECT_TRUE(t.root()->is_root());
    EXPECT_EQ(t.root()->count(), 32);
    EXPECT_EQ(t.split_counter(), 0);

    t.insert(cube(32.0, 0.0, 0.0, 0.5), 32);
    const node* root = t.root();
    EXPECT_TRUE(root->is_internal());
    EXPECT_TRUE(root->is_root());
    EXPECT_FALSE(root->is_leaf_level());
    ASSERT_EQ(root->count(), 2);
    const node* newer = root->first_child();
    const node* older = root->last_child();
    ASSERT_TRUE(newer != nullptr && older != nullptr);
    EXPECT_TRUE(newer->is_leaf_level() && older->is_leaf_level());
    EXPECT_FALSE(newer->is_root() || older->is_root());
    EXPECT_EQ(newer->count() + older->count(), 33);
    EXPECT_EQ(t.entry_count(), 33);
    EXPECT_EQ(t.split_counter(), 1);
    check_structure(root);
    // Ring order [32, 31, ..., 0] at counter 0: seeds are places 0 and 15,
    // entries 32 and 17; the old root keeps the first, the new node the second.
    const std::vector<int> in_older = payloads_below(older);
    const std::vector<int> in_newer = payloads_below(newer);
    EXPECT_NE(std::find(in_older.begin(), in_older.end(), 32), in_older.end());
    EXPECT_NE(std::find(in_newer.begin(), in_newer.end(), 17), in_newer.end());
}

TEST(RangeTree, SuccessiveSplitsTakeTheirSeedsFromAnAdvancingCounter) {
    struct row {
        int k, n, first, second;
    };
    // Positions count from 1 and 0 means the first child as well.
    for (const row r : {row{0, 33, 0, 15}, row{1, 33, 0, 16}, row{2, 33, 1, 17}, row{17, 33, 16, 0},
                        row{18, 33, 17, 0}, row{1, 3, 0, 1}}) {
        const tree::seeds s = tree::seed_indices(r.k, r.n);
        EXPECT_EQ(s.first, r.first) << "k " << r.k << " n " << r.n;
        EXPECT_EQ(s.second, r.second) << "k " << r.k << " n " << r.n;
    }

    // Entries along a line: every split advances the counter by one, and the
    // tree stays a sound tree through splits at both levels.
    tree t;
    int splits_seen = 0;
    for (int i = 0; i < 2000; ++i) {
        const int before = t.split_counter();
        t.insert(cube(i, 0.0, 0.0, 0.5), i);
        splits_seen += t.split_counter() - before;
        EXPECT_LE(t.split_counter() - before, 3);
    }
    EXPECT_EQ(t.split_counter(), splits_seen);
    EXPECT_GE(splits_seen, 2000 / 32);
    EXPECT_EQ(check_structure(t.root()), 3);  // leaves below two internal levels
    EXPECT_EQ(query(t, {{99.4, 100.1}, {0.0, 1.0}, {0.0, 1.0}}), (std::vector<int>{100, 99}));
}

TEST(RangeTree, AnEnlargementTieGoesToTheNewestChild) {
    // 33 equal boxes: after the split both leaves have the same box, so the
    // next equal box enlarges both by nothing and goes to the child met
    // first in ring order, the new sibling.
    tree t;
    for (int i = 0; i < 33; ++i) {
        t.insert(cube(0.0, 0.0, 0.0, 1.0), i);
    }
    const node* newer = t.root()->first_child();
    const node* older = t.root()->last_child();
    ASSERT_TRUE(newer != nullptr && older != nullptr);
    const int newer_count = newer->count();
    const int older_count = older->count();
    t.insert(cube(0.0, 0.0, 0.0, 1.0), 33);
    EXPECT_EQ(newer->count(), newer_count + 1);
    EXPECT_EQ(older->count(), older_count);
    const node* newest_entry = newer->first_child();
    ASSERT_NE(newest_entry, nullptr);
    EXPECT_EQ(newest_entry->payload(), 33);

    // Seeds 32 and 17 lie in different clusters, so the split parts them:
    // the older leaf holds the cluster at 0, and a box that enlarges it
    // less goes there although it is met last.
    tree u;
    for (int i = 0; i < 33; ++i) {
        u.insert(cube(i < 18 ? 50.0 : 0.0, 0.0, 0.0, 1.0), i);
    }
    const node* oldest = u.root()->last_child();
    ASSERT_NE(oldest, nullptr);
    ASSERT_EQ(oldest->box().x_range(), QOR::interval(0.0, 1.0));
    EXPECT_EQ(oldest->count(), 15);
    u.insert(cube(0.5, 0.0, 0.0, 1.0), 33);
    EXPECT_EQ(oldest->count(), 16);
}

TEST(RangeTree, TraversalOrderStopsAndPruning) {
    tree empty;
    overlap_collector none(cube(0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(empty.query(none), 1);
    EXPECT_TRUE(none.found.empty());

    tree t;
    for (int i = 0; i < 3; ++i) {
        t.insert(cube(i, 0.0, 0.0, 0.5), i);
    }
    // Children are met from the newest to the oldest.
    EXPECT_EQ(query(t, cube(-1.0, -1.0, -1.0, 10.0)), (std::vector<int>{2, 1, 0}));

    for (int i = 3; i < 200; ++i) {
        t.insert(cube(i, 0.0, 0.0, 0.5), i);
    }
    overlap_collector stop(cube(-1.0, -1.0, -1.0, 500.0));
    stop.stop_after = 1;
    EXPECT_EQ(t.query(stop), 0);
    EXPECT_EQ(stop.found.size(), 1u);

    // A query that encloses the root skips every overlap test.
    overlap_collector all(cube(-1.0, -1.0, -1.0, 500.0));
    EXPECT_EQ(t.query(all), 1);
    EXPECT_EQ(all.found.size(), 200u);
    EXPECT_EQ(all.overlap_tests, 0);

    overlap_collector refused(cube(0.0, 0.0, 0.0, 1.0));
    refused.node_answer = 2;
    EXPECT_EQ(t.query(refused), 2);
    EXPECT_TRUE(refused.found.empty());

    t.clear();
    EXPECT_EQ(t.root(), nullptr);
    EXPECT_EQ(t.entry_count(), 0);
    EXPECT_TRUE(query(t, cube(0.0, 0.0, 0.0, 1.0)).empty());
    t.insert(cube(0.0, 0.0, 0.0, 1.0), 7);
    EXPECT_EQ(query(t, cube(0.0, 0.0, 0.0, 1.0)), (std::vector<int>{7}));
}

TEST(RangeTree, OlderBehavioursTieExactlyAndShareOneSplitCounter) {
    tree latest;
    EXPECT_EQ(latest.tie_tolerance(), QOR::get_resmch());

    const scoped_behaviour_version older(bv::v2190000);
    tree exact;
    EXPECT_EQ(exact.tie_tolerance(), 0.0);
    // Two trees of the older behaviour draw their seeds from one counter, so
    // the same 33 entries split differently in the second tree.
    const auto first_leaf_of = [](tree& t) {
        for (int i = 0; i < 33; ++i) {
            t.insert(cube(i, 0.0, 0.0, 0.5), i);
        }
        return payloads_below(t.root()->last_child());
    };
    tree second;
    const std::vector<int> in_first = first_leaf_of(exact);
    const std::vector<int> in_second = first_leaf_of(second);
    EXPECT_NE(in_first, in_second);
}

}  // namespace
