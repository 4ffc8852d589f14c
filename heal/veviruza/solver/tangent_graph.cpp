/*
 * Directs a tangency graph towards its root and prints graphs as text. make_DAG clears all
 * directions, then walks breadth first from the root, pointing each arc at the end that was
 * visited first. The dumps number nodes and arcs by their index in the graph's lists, so a number
 * in one block can be looked up in another. Null entries are skipped but keep their index, so
 * numbers may have gaps.
 */
#include "heal/veviruza/solver/tangent_graph.hpp"

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// The stage the unstable-vertex nodes print themselves in.
constexpr int uv_node_stage = 21;

// The mark is printed between the first and the second vertex, so a forward arc reads as first to
// second and a backward one as second to first.
const char* direction_mark(ZM_GArcDir direction) {
    switch (direction) {
        case ZM_GARC_FORWARD:
            return "-->";
        case ZM_GARC_BACKWARD:
            return "<--";
        default:
            return "---";
    }
}

// The label, then the three coordinates.
void print_position(FILE* file, const char* label, const QOR::position& p) {
    std::fprintf(file, "%s%g, %g, %g", label, p.x(), p.y(), p.z());
}

}  // namespace

// Values go out with %g, which keeps six significant digits: a radius of 12.3456789 prints as
// 12.3457. Two surfaces that differ by less than that look equal in the dump.
void zm_print_surface(const SURFACE* surface, FILE* file) {
    if (surface == nullptr || !surface->has_equation()) {
        return;
    }
    if (is_PLANE(surface)) {
        const auto* p = static_cast<const PLANE*>(surface);
        print_position(file, "\n\t\t PlaneSurface point on plane= ", p->root_point());
        const QOR::unit_vector& n = p->normal();
        std::fprintf(file, "\n\t\t normal = %g, %g, %g", n.x(), n.y(), n.z());
    } else if (is_CONE(surface)) {
        const auto* c = static_cast<const CONE*>(surface);
        const QOR::position& base = c->root_point();
        std::fprintf(file, "\n\t\t ConicalSurface base centre= %g, %g, %g sine= %g cosine= %g",
                     base.x(), base.y(), base.z(), c->sine_angle(), c->cosine_angle());
        const QOR::unit_vector& a = c->direction();
        const QOR::vector& m = c->major_axis();
        // Here "normal" is the cone's axis direction, and the three numbers after "radius=" are
        // the components of the major axis vector, not three radii.
        std::fprintf(file, "\n\t\t normal = %g, %g, %g radius= %g %g %g ", a.x(), a.y(), a.z(),
                     m.x(), m.y(), m.z());
    } else if (is_SPHERE(surface)) {
        const auto* s = static_cast<const SPHERE*>(surface);
        print_position(file, "\n\t\t SphericalSurface centre= ", s->centre());
        std::fprintf(file, "\n\t\t radius = %g, ", s->radius());
    } else if (is_TORUS(surface)) {
        const auto* t = static_cast<const TORUS*>(surface);
        print_position(file, "\n\t\t TorriSurface centre= ", t->centre());
        const QOR::unit_vector& n = t->normal();
        std::fprintf(file, "\n\t\t normal = %g, %g, %g major_r= %g minor_r= %g", n.x(), n.y(),
                     n.z(), t->major_radius(), t->minor_radius());
    }
}

// -------- ZM_Graph --------

int ZM_Graph::solver_stage() const {
    // The stage is not kept in the graph but looked up through the root's body on each call, so it
    // follows the aggregate as the solver moves on.
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr =
        root_ == nullptr ? nullptr : find_aggr_analytic(root_->get_body());
    return aggr == nullptr ? -1 : aggr->stage();
}

void ZM_Graph::unDAG() {
    for (int i = 0; i < arcs_.count(); ++i) {
        if (auto* arc = static_cast<ZM_GArc*>(arcs_[i])) {
            arc->set_direction(ZM_GARC_UNDIRECTED);
        }
    }
}

// Every arc of a node of the level is directed when the node is visited,
// so a node reached again later finds all its arcs directed: each node is
// visited once and the walk ends.
void ZM_Graph::make_DAG_one_level(VOID_LIST& level, VOID_LIST& next) {
    for (int i = 0; i < level.count(); ++i) {
        auto* node = static_cast<ZM_GNode*>(level[i]);
        if (node == nullptr) {
            continue;
        }
        // The walk runs over a copy of the arc list, so it does not depend on the node's own list
        // staying unchanged while directions are set.
        const ENTITY_LIST arcs = node->arcs_orig();
        for (int j = 0; j < arcs.count(); ++j) {
            auto* arc = static_cast<ZM_GArc*>(arcs[j]);
            if (arc == nullptr || arc->direction() != ZM_GARC_UNDIRECTED) {
                continue;
            }
            const bool node_first = arc->first_vertex() == node;
            // The arc is pointed at the visited node. With first vertex A and second vertex B, a
            // visit from A sets it backward, printed A <-- B, so A becomes an out node of B. As
            // the end visited earlier is the target each time, arcs between different nodes cannot
            // close a cycle.
            arc->set_direction(node_first ? ZM_GARC_BACKWARD : ZM_GARC_FORWARD);
            ZM_GNode* other = node_first ? arc->second_vertex() : arc->first_vertex();
            // A node of the same level gets its own turn in this pass and need not be queued. With
            // root A joined to B and C, and B joined to C, the visit of B points the arc from C to
            // B, and C is not put in the next level again.
            if (level.lookup(other) < 0) {
                next.add(other);
            }
        }
    }
}

void ZM_Graph::make_DAG() {
    if (root_ == nullptr) {
        return;
    }
    // Old directions must go first: make_DAG_one_level skips arcs that already have one, so
    // leftovers from an earlier run would stop the walk at the root. Arcs the root cannot reach
    // stay undirected afterwards.
    unDAG();
    VOID_LIST level;
    level.add(root_);
    while (level.iteration_count() > 0) {
        VOID_LIST next;
        make_DAG_one_level(level, next);
        level = next;
    }
}

unsigned long ZM_Graph::node_number(const void* node) const {
    // A node outside the list gives a negative index, which the cast turns into a huge number: -1
    // prints as 18446744073709551615 where unsigned long has 64 bits.
    return static_cast<unsigned long>(nodes_.lookup(node));
}

void ZM_Graph::print_roots(FILE* file) const {
    // This brace closes the arcs block that debug opened, so print_roots has to follow the arc
    // loop directly.
    std::fprintf(file, "\n\t}");
    std::fprintf(file, "\n\tRoot : ");
    for (int i = 0; i < nodes_.count(); ++i) {
        const auto* node = static_cast<const ZM_GNode*>(nodes_[i]);
        // After make_DAG the walk's root has no out arcs and is listed here; a node without arcs
        // is listed as well.
        if (node != nullptr && node->out_degree() == 0) {
            std::fprintf(file, " %lu ", static_cast<unsigned long>(i));
        }
    }
    std::fprintf(file, "}\n");
}

void ZM_Graph::print_node_info(const ZM_GNode* node, FILE* file) const {
    if (!is_ZM_SurfSnap(node)) {
        return;
    }
    const auto* surface_node = static_cast<const ZM_SurfSnap*>(node);
    // A node whose tolerance was not set prints -1 here.
    std::fprintf(file, "\t Node tol = %g", surface_node->get_node_tol());
    zm_print_surface(surface_node->owner_surface(), file);
}

void ZM_Graph::print_uv_node_info(const ZM_GNode*, FILE*) const {}

void ZM_Graph::debug(FILE* file) const {
    std::fprintf(file, "\n\tCluster Graph");
    std::fprintf(file, "\n\tNodes:\t%d", nodes_.iteration_count());
    std::fprintf(file, "\n\t{");
    // Read once before the loop, as the stage depends on the graph's root and not on the node
    // being printed.
    const bool uv_stage = solver_stage() == uv_node_stage;
    for (int i = 0; i < nodes_.count(); ++i) {
        const auto* node = static_cast<const ZM_GNode*>(nodes_[i]);
        if (node == nullptr) {
            continue;
        }
        const auto number = static_cast<unsigned long>(i);
        if (node->get_snap_outcome() != 0) {
            std::fprintf(file,
                         "\n %s %lu (Node Degree = %d in= %d out=  %d)  Snap Outcome  = sucess ",
                         "\n\t", number, node->degree(), node->in_degree(), node->out_degree());
        } else {
            std::fprintf(file, " %s %lu (Node Degree = %d in= %d out=  %d)  Snap Outcome  = FAIL ",
                         "\n\t", number, node->degree(), node->in_degree(), node->out_degree());
        }
        if (uv_stage) {
            print_uv_node_info(node, file);
        } else {
            print_node_info(node, file);
        }
        std::fprintf(file, "\n\t\t\t\t {Graph arcs.");
        const ENTITY_LIST& node_arcs = node->arcs_orig();
        for (int j = 0; j < node_arcs.count(); ++j) {
            if (node_arcs[j] != nullptr) {
                // This is the arc's index in the whole graph, the same number that stands in
                // parentheses in the arcs block below.
                std::fprintf(file, " %s %lu, ", "",
                             static_cast<unsigned long>(arcs_.lookup(node_arcs[j])));
            }
        }
        std::fprintf(file, "}");
    }
    std::fprintf(file, "\n\t}");
    std::fprintf(file, "\n\tArcs:\t%d", arcs_.iteration_count());
    std::fprintf(file, "\n\t{");
    int shown = 0;
    for (int i = 0; i < arcs_.count(); ++i) {
        const auto* arc = static_cast<const ZM_GArc*>(arcs_[i]);
        if (arc == nullptr) {
            continue;
        }
        // The line break follows the count of printed arcs, not the index, so gaps in the list do
        // not shorten a line: arcs with shown 0 to 4 share the first line and the one with shown 5
        // starts the second.
        std::fprintf(file, "%s ( %lu ){ %lu %s %lu },", shown % 5 == 0 ? "\n\t" : "",
                     static_cast<unsigned long>(i), node_number(arc->first_vertex()),
                     direction_mark(arc->direction()), node_number(arc->second_vertex()));
        ++shown;
    }
    print_roots(file);
}

// -------- ZM_Tangent_Cluster --------

void ZM_Tangent_Cluster::debug(FILE* file) const {
    ZM_Graph::debug(file);
    std::fprintf(file, "Snapper Stack: \n");
    for (int i = 0; i < stack_.count(); ++i) {
        const auto* node = static_cast<const ZM_GNode*>(stack_[i]);
        if (node == nullptr) {
            continue;
        }
        // The number on the left is the stacked node and those after the arrow are its out nodes,
        // numbered as in the graph's dump above. The lines come in snapping order.
        std::fprintf(file, "(%lu)-->", node_number(node));
        const ENTITY_LIST& outs = node->out_nodes();
        for (int j = 0; j < outs.count(); ++j) {
            if (outs[j] != nullptr) {
                std::fprintf(file, " %lu", node_number(outs[j]));
            }
        }
        std::fprintf(file, "\n");
    }
}
