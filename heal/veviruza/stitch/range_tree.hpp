#pragma once
// An R-tree of boxes with one payload pointer per entry: the stitch's index
// of face boxes. Nodes hold at most 32 children and split in two when a 33rd
// arrives; entries go in one at a time down the path of least enlargement.
//
// The order in which a traversal meets entries is part of the behaviour: the
// stitch takes its candidate faces in that order. Children form a ring whose
// tail (the first child added) stays put while every newer child goes in
// right after it, so a traversal visits children from the newest to the
// oldest. Seeds of a split come from a counter that advances at every split.

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "platform/base/box.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/versions.hpp"

template <class Payload>
class i_range_tree;

// One node: a data entry (a stored box and its payload) or a node whose box
// is the union of its children's boxes.
template <class Payload>
class i_range_tree_node {
  public:
    enum flag : std::uint8_t {
        data_entry = 1,
        internal = 2,    // children are nodes
        leaf_level = 4,  // children are data entries
        root = 8,
    };

    const QOR::box& box() const { return box_; }
    // The next sibling in the parent's ring.
    const i_range_tree_node* next() const { return next_; }
    // The first child in ring order (the newest); null when there is none.
    const i_range_tree_node* first_child() const { return last_ ? last_->next_ : nullptr; }
    // The tail of the ring of children: the oldest child.
    const i_range_tree_node* last_child() const { return last_; }
    Payload payload() const { return payload_; }
    int count() const { return count_; }
    bool is_entry() const { return (flags_ & data_entry) != 0; }
    bool is_internal() const { return (flags_ & internal) != 0; }
    bool is_leaf_level() const { return (flags_ & leaf_level) != 0; }
    bool is_root() const { return (flags_ & root) != 0; }

    // Links the child in right after the tail, so it becomes the first of
    // the ring; the box takes the child's box when this node had no children.
    void add_child(i_range_tree_node* child) {
        if (last_ == nullptr) {
            child->next_ = child;
            last_ = child;
            box_ = child->box_;
        } else {
            child->next_ = last_->next_;
            last_->next_ = child;
            box_ = box_ | child->box_;
        }
        ++count_;
    }

    // The union of the children's boxes; the empty box without children.
    void update_box() {
        box_ = QOR::box::unset();
        for_each_child([this](i_range_tree_node* child) { box_ = box_ | child->box_; });
    }

    // Unlinks every child below this node; the node becomes an empty
    // leaf-level node. The tree's arena owns the memory.
    void free_children() {
        if (is_entry()) {
            return;
        }
        for_each_child([](i_range_tree_node* child) { child->free_children(); });
        last_ = nullptr;
        count_ = 0;
        flags_ = static_cast<std::uint8_t>((flags_ & root) | leaf_level);
        box_ = QOR::box::unset();
    }

  private:
    friend class i_range_tree<Payload>;

    template <class Visit>
    void for_each_child(Visit visit) const {
        if (last_ == nullptr) {
            return;
        }
        i_range_tree_node* child = last_->next_;
        while (true) {
            // The visit may relink the child, so the next one is read first.
            i_range_tree_node* following = child->next_;
            const bool was_tail = child == last_;
            visit(child);
            if (was_tail) {
                return;
            }
            child = following;
        }
    }

    QOR::box box_ = QOR::box::unset();
    i_range_tree_node* next_ = nullptr;
    i_range_tree_node* last_ = nullptr;  // nodes only: the tail of the children's ring
    Payload payload_{};                  // data entries only
    std::int16_t count_ = 0;
    std::uint8_t flags_ = 0;
};

// The visitor of a traversal, in the slot order the tree calls.
template <class Payload, class Box = QOR::box>
class TraverserContextBase {
  public:
    virtual ~TraverserContextBase() = default;
    // The query encloses the node's box: the subtree needs no overlap test.
    virtual bool enclosed(const Box& node_box) = 0;
    // The node's box may hold results.
    virtual bool overlaps(const Box& node_box) = 0;
    // A second overlap test for contexts that want one; the tree never calls it.
    virtual bool overlaps_again(const Box& node_box) = 0;
    // 1 to go on, 0 to stop the traversal.
    virtual int visit_entry(const Box& entry_box, Payload payload) = 0;
    // 1 to descend; any other value ends the traversal with that value.
    virtual int visit_node(const i_range_tree_node<Payload>& node) = 0;
};

template <class Payload>
class i_range_tree {
  public:
    using node = i_range_tree_node<Payload>;
    using context = TraverserContextBase<Payload>;
    static constexpr int maximum_children = 32;

    i_range_tree() : tie_tolerance_(version_below(bv::v2230000) ? 0.0 : QOR::get_resmch()) {}
    i_range_tree(const i_range_tree&) = delete;
    i_range_tree& operator=(const i_range_tree&) = delete;

    // Adds one entry down the path of least enlargement; a root that splits
    // gets a new internal root above it and its new sibling.
    void insert(const QOR::box& entry_box, Payload payload) {
        if (root_ == nullptr) {
            root_ = make_node(node::leaf_level | node::root);
        }
        node* entry = make_node(node::data_entry);
        entry->box_ = entry_box;
        entry->payload_ = payload;
        if (node* sibling = insert(root_, entry)) {
            node* new_root = make_node(node::internal | node::root);
            root_->flags_ = static_cast<std::uint8_t>(root_->flags_ & ~node::root);
            new_root->add_child(root_);
            new_root->add_child(sibling);
            root_ = new_root;
        }
        ++entry_count_;
    }

    // Runs the context over the whole tree; 0 when the context stopped it.
    int query(context& ctx) const {
        if (root_ == nullptr) {
            return 1;
        }
        return traverse(root_, ctx, ctx.enclosed(root_->box_) ? 1 : 0);
    }

    // Visits the subtree of n whose boxes the context accepts; below a node
    // the query encloses (skip set) the overlap test is left out.
    int traverse(const node* n, context& ctx, int skip) const {
        if (n == nullptr) {
            return 1;
        }
        if (skip == 0 && !ctx.overlaps(n->box_)) {
            return 1;
        }
        if (n->is_entry()) {
            return ctx.visit_entry(n->box_, n->payload_) == 1 ? 1 : 0;
        }
        const int descend = ctx.visit_node(*n);
        if (descend != 1) {
            return descend;
        }
        if (n->last_ == nullptr) {
            return 1;
        }
        const node* child = n->last_->next_;
        while (true) {
            const int child_skip = (skip != 0 || ctx.enclosed(child->box_)) ? 1 : 0;
            if (traverse(child, ctx, child_skip) == 0) {
                return 0;
            }
            if (child == n->last_) {
                return 1;
            }
            child = child->next_;
        }
    }

    void clear() {
        if (root_ != nullptr) {
            root_->free_children();
        }
        root_ = nullptr;
        entry_count_ = 0;
        nodes_.clear();
    }

    const node* root() const { return root_; }
    int entry_count() const { return entry_count_; }
    int split_counter() const { return split_counter_; }
    double tie_tolerance() const { return tie_tolerance_; }

    // The 0-based places, in ring order, of the two seeds of a split of n
    // children at counter k. Places 0 and 1 of the counted-from-1 positions
    // both mean the first child.
    struct seeds {
        int first;
        int second;
    };
    static seeds seed_indices(int k, int n) {
        const int half = n >= 4 ? n / 2 : 1;
        const auto place = [n](long long position) {
            const int p = static_cast<int>(position % n);
            return p == 0 ? 0 : p - 1;
        };
        return {place(k), place(static_cast<long long>(k) + half)};
    }

  private:
    node* make_node(int flags) {
        node& made = nodes_.emplace_back();
        made.flags_ = static_cast<std::uint8_t>(flags);
        return &made;
    }

    // Inserts e below n; answers n's new sibling when n split, else null.
    node* insert(node* n, node* e) {
        if (n->is_leaf_level()) {
            n->add_child(e);
            return n->count_ == maximum_children + 1 ? split_off(n, node::leaf_level) : nullptr;
        }
        node* target = least_enlarged_child(n, e->box_);
        node* sibling = insert(target, e);
        if (sibling == nullptr) {
            // Without a split below, the children's union only took in the
            // entry's box: the same union as recomputing it, at one step.
            n->box_ = n->box_ | e->box_;
            return nullptr;
        }
        n->update_box();
        n->add_child(sibling);
        return n->count_ == maximum_children + 1 ? split_off(n, node::internal) : nullptr;
    }

    // The child whose box grows least to take the box; on a tie within the
    // tolerance the child met first in ring order.
    node* least_enlarged_child(node* n, const QOR::box& b) const {
        node* best = nullptr;
        double best_enlargement = std::numeric_limits<double>::max();
        n->for_each_child([&](node* child) {
            const double enlargement = enlargement_of(child->box_, b);
            if (enlargement < best_enlargement - tie_tolerance_) {
                best_enlargement = enlargement;
                best = child;
            }
        });
        // Infinite boxes can leave every enlargement unranked: the first child then.
        return best != nullptr ? best : n->last_->next_;
    }

    static double enlargement_of(const QOR::box& grown, const QOR::box& b) {
        return (grown | b).diameter_sq() - grown.diameter_sq();
    }

    node* split_off(node* n, int level) {
        node* sibling = make_node(level);
        split(n, sibling);
        return sibling;
    }

    // Distributes p's children over p and the empty q: the seeds first, then
    // one child per step, the one whose enlargements of p and q differ most.
    // No node is held to a minimum number of children.
    void split(node* p, node* q) {
        std::vector<node*> pending;
        pending.reserve(static_cast<std::size_t>(p->count_));
        p->for_each_child([&pending](node* child) { pending.push_back(child); });
        const int n = static_cast<int>(pending.size());
        p->last_ = nullptr;
        p->count_ = 0;
        p->update_box();
        q->flags_ =
            static_cast<std::uint8_t>(p->is_leaf_level() ? node::leaf_level : node::internal);

        const seeds s = seed_indices(next_split_seed_counter(), n);
        assert(s.first != s.second);
        node* seed_p = pending[static_cast<std::size_t>(s.first)];
        node* seed_q = pending[static_cast<std::size_t>(s.second)];
        std::erase_if(pending, [&](node* m) { return m == seed_p || m == seed_q; });
        p->add_child(seed_p);
        q->add_child(seed_q);

        while (!pending.empty()) {
            const auto chosen = most_decided_child(p->box_, q->box_, pending);
            node* o = *chosen;
            pending.erase(chosen);
            receiver(p, q, o->box_)->add_child(o);
        }
    }

    // The pending child whose enlargements of p and q differ most; among
    // equal differences the later one.
    typename std::vector<node*>::iterator most_decided_child(const QOR::box& p, const QOR::box& q,
                                                             std::vector<node*>& pending) const {
        const double dp = p.diameter_sq();
        const double dq = q.diameter_sq();
        auto chosen = pending.begin();
        double best = -1.0;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const QOR::box& m = (*it)->box_;
            const double u = std::abs(((p | m).diameter_sq() - dp) - ((q | m).diameter_sq() - dq));
            if (it == pending.begin() || u >= best + tie_tolerance_) {
                best = u;
                chosen = it;
            }
        }
        return chosen;
    }

    // Less enlargement wins, then the smaller union, then fewer children.
    node* receiver(node* p, node* q, const QOR::box& o) const {
        const double union_p = (p->box_ | o).diameter_sq();
        const double union_q = (q->box_ | o).diameter_sq();
        const double enl_p = union_p - p->box_.diameter_sq();
        const double enl_q = union_q - q->box_.diameter_sq();
        const double tie = tie_tolerance_;
        if (enl_p < enl_q - tie) {
            return p;
        }
        if (enl_q < enl_p - tie) {
            return q;
        }
        if (union_p < union_q - tie) {
            return p;
        }
        if (union_q < union_p - tie) {
            return q;
        }
        return p->count_ < q->count_ ? p : q;
    }

    // Older behaviour shares one counter among all trees of the process and
    // never resets it; it is atomic since trees live on several threads.
    int next_split_seed_counter() {
        static std::atomic<int> shared_counter{0};
        ++split_counter_;
        if (version_below(bv::v2200000)) {
            return shared_counter.fetch_add(1, std::memory_order_relaxed);
        }
        return split_counter_ - 1;
    }

    node* root_ = nullptr;
    int entry_count_ = 0;
    int split_counter_ = 0;
    double tie_tolerance_;
    // Every node of the tree; the ring links point into it.
    std::deque<node, qstd::tracked_allocator<node>> nodes_;
};
