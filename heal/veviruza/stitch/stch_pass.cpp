// One pass of the tolerance schedule and the pairwise stitch of bodies whose
// boxes overlap.

#include <algorithm>
#include <cmath>

#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "heal/veviruza/stitch/pri_stch_impl.hpp"
#include "heal/veviruza/stitch/range_tree.hpp"
#include "heal/veviruza/stitch/short_free_edges.hpp"
#include "heal/veviruza/stitch/stch_body.hpp"
#include "heal/veviruza/util/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace {

BODY* as_body(ENTITY* e) {
    return is_entity_type(e, 0, BODY_TYPE) ? static_cast<BODY*>(e) : nullptr;
}

// The pass tolerance set to 0 for the merge of short free edges, so that
// their own box tolerances alone decide what is short.
class current_tolerance_zero {
  public:
    explicit current_tolerance_zero(ntq_stitch_options* options)
        : options_(options), saved_(options->current_tol) {
        options_->current_tol = 0.0;
    }
    ~current_tolerance_zero() { options_->current_tol = saved_; }
    current_tolerance_zero(const current_tolerance_zero&) = delete;
    current_tolerance_zero& operator=(const current_tolerance_zero&) = delete;

  private:
    ntq_stitch_options* options_;
    double saved_;
};

// Short free edges joined (and in pass 2 merged) in every body; true when a
// join changed something.
bool mend_short_free_edges(ENTITY_LIST& bodies, ntq_stitch_options* options,
                           ntq_stitch_results* results, int pass, double tol, double max) {
    const double limit = std::min(max, 10.0 * std::pow(10.0, std::floor(std::log10(tol))));
    bool changed = false;
    for (int i = 0; i < bodies.count(); ++i) {
        BODY* body = as_body(bodies[i]);
        if (body == nullptr) {
            continue;
        }
        if (pass == 2) {
            const current_tolerance_zero zero(options);
            zm_merge_short_free_edges(body, options);
        }
        if (zm_join_short_free_edges(body, limit, results) != 0) {
            changed = true;
        }
    }
    return changed;
}

bool stitch_each_body_with_itself(ENTITY_LIST& bodies, double tol, ntq_stitch_results* results,
                                  ntq_stitch_options* options) {
    bool stitched = false;
    for (int i = 0; i < bodies.count(); ++i) {
        if (BODY* body = as_body(bodies[i])) {
            if (zm_stitch_single_body(body, tol, results, options) != 0) {
                stitched = true;
            }
        }
    }
    return stitched;
}

}  // namespace

int ntq_stitch_pass(ENTITY_LIST& bodies, ntq_stitch_options* options, ntq_stitch_results* results,
                    int pass, double* tol, double* max, double* prev, int* done, int phase1) {
    bool proceed = true;
    if (pass != 1) {
        // The schedule keeps every pass tolerance at resabs or above, where
        // the power of ten below it exists.
        const bool changed = mend_short_free_edges(bodies, options, results, pass,
                                                   std::max(*tol, QOR::get_resabs()), *max);
        proceed = changed || std::fabs(*prev - *tol) >= QOR::get_resnor();
    }
    if (phase1 != 0 && !proceed) {
        return 1;
    }
    bool stitched = false;
    if (bodies.iteration_count() > 1 &&
        ntq_stitch_overlapping_bodies(bodies, *tol, options, results) != 0) {
        stitched = true;
    }
    if (bodies.iteration_count() == 0) {
        return 0;
    }
    // Only a stitch between bodies can have closed them since the last
    // pass, and stitching a closed body with itself finds nothing: without
    // one the bodies go straight to the stitch with themselves.
    *done = stitched ? zm_are_bodies_closed(bodies) : 0;
    if (*done == 0) {
        if (stitch_each_body_with_itself(bodies, *tol, results, options)) {
            stitched = true;
        }
        *done = zm_are_bodies_closed(bodies);
    }
    if (stitched) {
        results->last_pass_tol = *tol;
    }
    return 1;
}

// -------- the pairwise stitch of bodies --------

namespace {

// The bodies of the list by their place in it, with their boxes widened by
// the pass tolerance in a range tree. Only the first body still in the
// list takes in others, and it is never a candidate itself, so a body's
// entry stays right until the body leaves; a body that a refused stitch
// may have touched is entered again at its box after that.
class body_index {
  public:
    body_index(const ENTITY_LIST& bodies, double tol) : tol_(tol) {
        for (int i = 0; i < bodies.count(); ++i) {
            BODY* body = as_body(bodies[i]);
            if (body == nullptr) {
                continue;
            }
            bodies_.push_back(body);
            boxes_.push_back(zm_get_widened_entity_box(body, tol));
            alive_.push_back(1);
            enter(static_cast<int>(bodies_.size()) - 1);
        }
    }

    int size() const { return static_cast<int>(bodies_.size()); }
    BODY* body(int i) const { return bodies_[static_cast<std::size_t>(i)]; }
    bool alive(int i) const { return alive_[static_cast<std::size_t>(i)] != 0; }
    void leave(int i) { alive_[static_cast<std::size_t>(i)] = 0; }

    // The bodies after first still in the list whose boxes overlap the
    // box, in list order.
    qstd::qor_vector<int> later_overlapping(int first, const QOR::box& b) {
        collector found(b);
        tree_.query(found);
        qstd::qor_vector<int> hits;
        for (const int i : found.hits) {
            if (i > first && alive(i) &&
                boxes_overlap_resabs(b, boxes_[static_cast<std::size_t>(i)])) {
                hits.push_back(i);
            }
        }
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        return hits;
    }

    // The body's box after a stitch that did not take it in.
    void refresh(int i) {
        const QOR::box now = zm_get_widened_entity_box(body(i), tol_);
        QOR::box& stored = boxes_[static_cast<std::size_t>(i)];
        if (!(now.low() == stored.low() && now.high() == stored.high())) {
            stored = now;
            enter(i);
        }
    }

  private:
    class collector : public TraverserContextBase<int> {
      public:
        explicit collector(const QOR::box& b) : query_(b) {}
        bool enclosed(const QOR::box&) override { return false; }
        bool overlaps(const QOR::box& node_box) override {
            return boxes_overlap_resabs(query_, node_box);
        }
        bool overlaps_again(const QOR::box& node_box) override { return overlaps(node_box); }
        int visit_entry(const QOR::box& entry_box, int payload) override {
            if (boxes_overlap_resabs(query_, entry_box)) {
                hits.push_back(payload);
            }
            return 1;
        }
        int visit_node(const i_range_tree_node<int>&) override { return 1; }
        qstd::qor_vector<int> hits;

      private:
        QOR::box query_;
    };

    void enter(int i) {
        const QOR::box& b = boxes_[static_cast<std::size_t>(i)];
        if (!b.empty()) {
            tree_.insert(b, i);
        }
    }

    double tol_;
    qstd::qor_vector<BODY*> bodies_;
    qstd::qor_vector<QOR::box> boxes_;
    qstd::qor_vector<char> alive_;
    i_range_tree<int> tree_;
};

// One scan of the later bodies against the first: true when one was merged
// into it.
bool take_in_overlapping(body_index& index, int first, double tol, ntq_stitch_options* options,
                         boxCache& cache, ntq_stitch_results* results,
                         zm_two_body_stitch_fn stitch) {
    BODY* a = index.body(first);
    const QOR::box box_a = zm_get_widened_entity_box(a, tol);
    if (box_a.empty()) {
        return false;
    }
    bool merged = false;
    for (const int j : index.later_overlapping(first, box_a)) {
        if (stitch(a, index.body(j), tol, options, cache, results) == 1) {
            index.leave(j);
            merged = true;
        } else {
            index.refresh(j);
        }
    }
    return merged;
}

}  // namespace

int ntq_stitch_overlapping_bodies(ENTITY_LIST& bodies, double tol, ntq_stitch_options* options,
                                  ntq_stitch_results* results) {
    const auto two_bodies = [](BODY* a, BODY* b, double x, ntq_stitch_options* o, boxCache& cache,
                               ntq_stitch_results* r) {
        return zm_stitch_two_bodies(a, b, x, o, cache, r);
    };
    return zm_stitch_overlapping_bodies_with(bodies, tol, options, results, two_bodies);
}

int zm_stitch_overlapping_bodies_with(ENTITY_LIST& bodies, double tol, ntq_stitch_options* options,
                                      ntq_stitch_results* results, zm_two_body_stitch_fn stitch) {
    boxCache cache(tol);
    body_index index(bodies, tol);
    // The list never keeps a body merged into another, also when a stitch
    // raises half way: the finished bodies, then those not reached yet.
    struct rewrite_list {
        ENTITY_LIST& bodies;
        body_index& index;
        ENTITY_LIST finished;
        ~rewrite_list() {
            for (int i = 0; i < index.size(); ++i) {
                if (index.alive(i)) {
                    finished.add(index.body(i));
                }
            }
            bodies = finished;
        }
    } list{bodies, index, {}};
    bool any = false;
    for (int first = 0; first < index.size(); ++first) {
        if (!index.alive(first)) {
            continue;
        }
        while (take_in_overlapping(index, first, tol, options, cache, results, stitch)) {
            any = true;
        }
        index.leave(first);
        list.finished.add(index.body(first));
    }
    return any ? 1 : 0;
}
