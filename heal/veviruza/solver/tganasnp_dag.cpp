// How a cluster of the tangency graph becomes a directed acyclic graph:
// fixed references first (planes, unstable-vertex groups), then the
// surfaces whose position tells which of two must move, then leaves
// before the nodes they hang on; and the order in which the snapper then
// visits the nodes.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/solver/tganasnp.hpp"
#include "heal/veviruza/solver/unstable_surface_node.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// The stage in which the unstable-vertex snapper walks its clusters.
constexpr int uv_solve_stage = 21;

bool is_open(const ZM_GArc* arc) {
    return arc != nullptr && arc->direction() == ZM_GARC_UNDIRECTED;
}

// Every arc of the node still open when it is reached, over a copy of the
// list, as directing an arc changes the nodes' lists.
template <class F>
void each_open_arc(const ZM_GNode* node, F&& f) {
    if (node == nullptr) {
        return;
    }
    const ENTITY_LIST arcs = node->arcs_orig();
    for (int i = 0; i < arcs.count(); ++i) {
        auto* arc = static_cast<ZM_GArc*>(arcs[i]);
        if (is_open(arc)) {
            f(arc);
        }
    }
}

// The direction that makes the arc point out of `node` (or into it).
ZM_GArcDir out_of(const ZM_GArc* arc, const ZM_GNode* node) {
    return arc->first_vertex() == node ? ZM_GARC_FORWARD : ZM_GARC_BACKWARD;
}
ZM_GArcDir into(const ZM_GArc* arc, const ZM_GNode* node) {
    return arc->first_vertex() == node ? ZM_GARC_BACKWARD : ZM_GARC_FORWARD;
}

// The surface a plain surface node stands for, with its equation; null for
// a group node or a node without one.
const SURFACE* plain_surface(const ZM_GNode* node) {
    if (!is_ZM_SurfSnap(node) || zm_is_unstable_group_node(node) != 0) {
        return nullptr;
    }
    const SURFACE* s = static_cast<const ZM_SurfSnap*>(node)->owner_surface();
    return s != nullptr && s->has_equation() ? s : nullptr;
}

// The foot of the point on the line through `root` along `axis`.
QOR::position foot_on_axis(const QOR::position& p, const QOR::position& root,
                           const QOR::unit_vector& axis) {
    return root + axis * QOR::dot(p - root, axis);
}

bool holds_or_moves(snap s) {
    return s == SNAP_HOLDS || s == SNAP_MOVED;
}

// A torus whose axis is the cone's (or crosses it at a right angle) or a
// sphere centred on the cone's axis is fitted to the cone.
void direct_neighbours_of_cone(Node_Pair& pair, const CONE& k, ZM_Snap_Solver& context) {
    const ENTITY_LIST adjacent = pair.node()->neighbours_orig();
    for (int i = 0; i < adjacent.count(); ++i) {
        auto* other = static_cast<ZM_GNode*>(adjacent[i]);
        const SURFACE* s = plain_surface(other);
        if (s == nullptr) {
            continue;
        }
        if (is_TORUS(s)) {
            const auto* t = static_cast<const TORUS*>(s);
            const QOR::position foot = foot_on_axis(t->centre(), k.root_point(), k.direction());
            ZM_Trans turn;
            ZM_Trans slide;
            ZM_Trans both;
            const snap coaxial = zm_compose_solve_results(
                context.solve_rotation(k.direction(), t->normal(), 0.0, &turn), &turn,
                context.solve_translation(t->centre(), foot, 0.0, &slide), &slide, &both);
            if (holds_or_moves(coaxial)) {
                pair.set_open_arcs_from(other);
            }
            ZM_Trans square;
            if (holds_or_moves(context.solve_rotation(k.direction(), t->normal(),
                                                      std::numbers::pi / 2.0, &square))) {
                pair.set_open_arcs_from(other);
            }
        } else if (is_SPHERE(s)) {
            const auto* sp = static_cast<const SPHERE*>(s);
            const QOR::position foot = foot_on_axis(sp->centre(), k.root_point(), k.direction());
            ZM_Trans slide;
            if (holds_or_moves(context.solve_translation(sp->centre(), foot, 0.0, &slide))) {
                pair.set_open_arcs_from(other);
            }
        }
    }
}

// A torus whose axis runs through the sphere's centre is fitted to the
// sphere.
void direct_neighbours_of_sphere(Node_Pair& pair, const SPHERE& sp, ZM_Snap_Solver& context) {
    const ENTITY_LIST adjacent = pair.node()->neighbours_orig();
    for (int i = 0; i < adjacent.count(); ++i) {
        auto* other = static_cast<ZM_GNode*>(adjacent[i]);
        const SURFACE* s = plain_surface(other);
        if (s == nullptr || !is_TORUS(s)) {
            continue;
        }
        const auto* t = static_cast<const TORUS*>(s);
        const QOR::position foot = foot_on_axis(sp.centre(), t->centre(), t->normal());
        ZM_Trans slide;
        if (holds_or_moves(context.solve_translation(sp.centre(), foot, 0.0, &slide))) {
            pair.set_open_arcs_from(other);
        }
    }
}

// A node's place in the surface order and the size compared within it.
struct surface_rank {
    int kind = 3;  // 0 torus, 1 cone, 2 sphere, 3 plane and the rest, 4 group
    double size = 0.0;
};

surface_rank rank_of(const ZM_GNode* node) {
    if (zm_is_unstable_group_node(node) != 0) {
        return {4, 0.0};
    }
    const SURFACE* s = plain_surface(node);
    if (s == nullptr) {
        return {};
    }
    if (is_TORUS(s)) {
        const auto* t = static_cast<const TORUS*>(s);
        return {0, std::fabs((t->minor_radius() + t->major_radius()) * t->minor_radius())};
    }
    if (is_CONE(s)) {
        return {1, static_cast<const CONE*>(s)->major_axis().len()};
    }
    if (is_SPHERE(s)) {
        return {2, std::fabs(static_cast<const SPHERE*>(s)->radius())};
    }
    return {};
}

int sort_key(const Node_Pair& p) {
    if (zm_is_unstable_group_node(p.node()) != 0) {
        return zm_unstable_node_pair_count(p.node());
    }
    return p.node()->out_degree() + p.count();
}

template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int aggregate_stage(const BODY* body) {
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(body);
    return aggr == nullptr ? -1 : aggr->stage();
}

}  // namespace

// -------- Node_Pair --------

Node_Pair::Node_Pair(ZM_GNode* node) : node_(node) {
    count_open_arcs();
}

void Node_Pair::count_open_arcs() {
    count_ = 0;
    if (node_ == nullptr) {
        return;
    }
    const ENTITY_LIST& arcs = node_->arcs_orig();
    for (int i = 0; i < arcs.count(); ++i) {
        if (is_open(static_cast<const ZM_GArc*>(arcs[i]))) {
            ++count_;
        }
    }
}

void Node_Pair::force_open_arc_directions() {
    each_open_arc(node_, [this](ZM_GArc* arc) { arc->force_direction(into(arc, node_)); });
}

void Node_Pair::set_open_arc_directions() {
    each_open_arc(node_, [this](ZM_GArc* arc) { arc->set_direction(out_of(arc, node_)); });
}

void Node_Pair::set_open_arcs_from(ZM_GNode* other) {
    each_open_arc(node_, [this, other](ZM_GArc* arc) {
        if (arc->first_vertex() == other || arc->second_vertex() == other) {
            arc->set_direction(into(arc, node_));
        }
    });
}

// -------- orders --------

int zm_is_unstable_group_node(const ZM_GNode* node) {
    return is_ZM_Unstable_SurfSnap(node) ? 1 : 0;
}

int zm_unstable_node_pair_count(const ZM_GNode* node) {
    if (!is_ZM_Unstable_SurfSnap(node)) {
        return 0;
    }
    const auto* group_node = static_cast<const ZM_Unstable_SurfSnap*>(node);
    int pairs = 0;
    each_open_arc(node, [&](ZM_GArc* arc) {
        const ZM_GNode* other =
            arc->first_vertex() == node ? arc->second_vertex() : arc->first_vertex();
        ENTITY_LIST partners;
        pairs += group_node->partners_of_node(other, partners);
    });
    return pairs;
}

int zm_compare_node_surfaces(const ZM_GNode* a, const ZM_GNode* b) {
    const surface_rank ra = rank_of(a);
    const surface_rank rb = rank_of(b);
    if (ra.kind != rb.kind) {
        return three_way(ra.kind, rb.kind);
    }
    return ra.kind <= 2 ? three_way(ra.size, rb.size) : 0;
}

int zm_compare_node_pairs(const Node_Pair& a, const Node_Pair& b) {
    const int by_key = three_way(sort_key(a), sort_key(b));
    return by_key != 0 ? by_key : zm_compare_node_surfaces(a.node(), b.node());
}

bool zm_node_pair_less_than(const Node_Pair& a, const Node_Pair& b) {
    return zm_compare_node_pairs(a, b) < 0;
}

int zm_compare_out_degree(const ZM_GNode* a, const ZM_GNode* b) {
    return three_way(a->out_degree(), b->out_degree());
}

// -------- the DAG of a cluster --------

void ZM_Tangent_Analytic_Snapper::mark_initial_arcs(Node_Pair* pairs, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i) {
        Node_Pair& pair = pairs[i];
        if (zm_is_unstable_group_node(pair.node()) != 0) {
            pair.force_open_arc_directions();
            continue;
        }
        const SURFACE* s = plain_surface(pair.node());
        if (s == nullptr) {
            continue;
        }
        ZM_Snap_Solver context(pair.node()->get_body());
        if (is_PLANE(s)) {
            pair.force_open_arc_directions();
        } else if (is_CONE(s)) {
            direct_neighbours_of_cone(pair, *static_cast<const CONE*>(s), context);
        } else if (is_SPHERE(s)) {
            direct_neighbours_of_sphere(pair, *static_cast<const SPHERE*>(s), context);
        }
    }
    for (unsigned long i = 0; i < count; ++i) {
        if (pairs[i].node() != nullptr && pairs[i].node()->in_degree() > 0) {
            pairs[i].force_open_arc_directions();
        }
    }
    for (unsigned long i = 0; i < count; ++i) {
        pairs[i].count_open_arcs();
    }
}

Node_Pair* ZM_Tangent_Analytic_Snapper::direct_open_arcs(Node_Pair* pairs, unsigned long count,
                                                         int& root_index, zm_node_pair_less less,
                                                         zm_node_pair_stop stop) {
    if (count == 0) {
        root_index = -1;
        return nullptr;
    }
    Node_Pair* const end = pairs + count;
    const auto recount_from = [end](Node_Pair* from) {
        for (Node_Pair* p = from; p != end; ++p) {
            p->count_open_arcs();
        }
    };
    // A stable sort: pairs the order does not tell apart keep their places,
    // so the result is the same on every run.
    std::stable_sort(pairs, end, less);
    bool leaf = false;
    for (unsigned long i = 0; i < count;) {
        Node_Pair& pair = pairs[i];
        if (stop != nullptr && stop(pair)) {
            break;
        }
        if (pair.count() == 0) {
            ++i;
        } else if (pair.count() == 1) {
            pair.set_open_arc_directions();
            leaf = true;
            ++i;
        } else if (leaf) {
            recount_from(pairs + i);
            std::stable_sort(pairs + i, end, less);
            leaf = false;
        } else {
            pair.set_open_arc_directions();
            recount_from(pairs + i);
            std::stable_sort(pairs + i + 1, end, less);
            ++i;
        }
    }
    root_index = static_cast<int>(count - 1);
    return end - 1;
}

Node_Pair* ZM_Tangent_Analytic_Snapper::find_root_make_DAG(Node_Pair* pairs, unsigned long count,
                                                           int& root_index) {
    return direct_open_arcs(pairs, count, root_index, zm_node_pair_less_than, nullptr);
}

void ZM_Tangent_Analytic_Snapper::find_degree_root_and_make_DAG(ZM_Graph& cluster) {
    std::vector<Node_Pair> pairs;
    const VOID_LIST& nodes = cluster.nodes();
    for (int i = 0; i < nodes.count(); ++i) {
        if (auto* node = static_cast<ZM_GNode*>(nodes[i])) {
            pairs.emplace_back(node);
        }
    }
    if (pairs.empty()) {
        return;
    }
    mark_initial_arcs(pairs.data(), pairs.size());
    int root_index = -1;
    Node_Pair* root = find_root_make_DAG(pairs.data(), pairs.size(), root_index);
    // Only the analyse phase orders the out nodes; a body without an
    // aggregate is in no phase.
    const bool analysing = aggregate_stage(body_) == 0;
    for (const Node_Pair& pair : pairs) {
        if (analysing) {
            pair.node()->sort_outgoing_nodes();
        }
        degree_ = std::max(degree_, pair.node()->out_degree());
    }
    if (root != nullptr) {
        cluster.set_root(root->node());
    }
}

// -------- the snapper stack --------

// A node reached again once it is taken is not followed again: the nodes
// it leads to were put in the walk when it was taken, and a node waiting
// for one of several in nodes is reached again through that in node once
// it is taken. So the walk ends on any graph, and stays linear in the
// number of arcs where following again would grow with the number of
// paths.
void ZM_Tangent_Cluster::make_snapper_stack() {
    VOID_LIST& stack = snapper_stack_for_update();
    stack.clear();
    std::vector<ZM_GNode*> sources;
    for (int i = 0; i < nodes().count(); ++i) {
        auto* node = static_cast<ZM_GNode*>(nodes()[i]);
        if (node != nullptr && node->in_degree() == 0) {
            sources.push_back(node);
        }
    }
    if (solver_stage() == uv_solve_stage) {
        std::stable_sort(sources.begin(), sources.end(), [](const ZM_GNode* a, const ZM_GNode* b) {
            return zm_compare_out_degree(a, b) < 0;
        });
    }
    std::vector<ZM_GNode*> taken;
    VOID_LIST taken_set;
    const auto waits = [&taken_set](const ZM_GNode* node) {
        const ENTITY_LIST& ins = node->in_nodes();
        if (ins.iteration_count() < 2) {
            return false;
        }
        for (int i = 0; i < ins.count(); ++i) {
            if (ins[i] != nullptr && taken_set.lookup(ins[i]) < 0) {
                return true;
            }
        }
        return false;
    };
    for (ZM_GNode* source : sources) {
        VOID_LIST level;
        level.add(source);
        while (level.iteration_count() > 0) {
            VOID_LIST next;
            for (int i = 0; i < level.count(); ++i) {
                auto* node = static_cast<ZM_GNode*>(level[i]);
                if (node == nullptr || taken_set.lookup(node) >= 0 || waits(node) ||
                    node->out_degree() == 0) {
                    continue;
                }
                taken.push_back(node);
                taken_set.add(node);
                const ENTITY_LIST& outs = node->out_nodes();
                for (int j = 0; j < outs.count(); ++j) {
                    next.add(outs[j]);
                }
            }
            level = next;
        }
    }
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        stack.add(*it);
    }
}
