/*
 * Runs the tangent stage of the analytic solver on one body. analyze builds the tangency graph,
 * stores its nodes and arcs in two entity lists, splits them into connected clusters and directs
 * each cluster; calculate then orders each cluster's nodes and snaps them one after another.
 * calculate walks only the clusters, so without a preceding analyze or form_clusters it does
 * nothing. The clusters are derived data that can be rebuilt from the two lists, and they are
 * dropped whenever those lists are released or replaced by indexes.
 */
#include "heal/veviruza/solver/tganasnp.hpp"

#include <new>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_node.hpp"
#include "heal/veviruza/solver/solver_lists.hpp"
#include "heal/veviruza/solver/tgraph.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/tganasnp";

EE_LIST* new_graph_list() {
    return new (source_file, __LINE__) EE_LIST(1);
}

}  // namespace

// -------- construction and copies --------

ZM_Tangent_Analytic_Snapper::ZM_Tangent_Analytic_Snapper(BODY* body) : body_(body) {
    // Without a body both lists stay null; take_graph calls init again and makes them when a graph
    // arrives.
    if (body != nullptr) {
        init();
    }
}

ZM_Tangent_Analytic_Snapper::ZM_Tangent_Analytic_Snapper(const ZM_Tangent_Analytic_Snapper& other)
    : body_(other.body_), arcs_(other.arcs_), nodes_(other.nodes_), degree_(other.degree_) {
    // The list pointers are shared with the source, but the clusters are cloned: clusters_ holds
    // plain pointers into owned_clusters_, and copying those would leave this snapper pointing at
    // clusters the other one owns.
    copy_clusters_of(other);
}

ZM_Tangent_Analytic_Snapper& ZM_Tangent_Analytic_Snapper::operator=(
    const ZM_Tangent_Analytic_Snapper& other) {
    // Self-assignment has to stop here, because copy_clusters_of begins by deleting this object's
    // clusters, which would then also be the source.
    if (this != &other) {
        body_ = other.body_;
        arcs_ = other.arcs_;
        nodes_ = other.nodes_;
        degree_ = other.degree_;
        copy_clusters_of(other);
    }
    return *this;
}

ZM_Tangent_Analytic_Snapper::~ZM_Tangent_Analytic_Snapper() = default;

void ZM_Tangent_Analytic_Snapper::copy_clusters_of(const ZM_Tangent_Analytic_Snapper& other) {
    delete_clusters();
    for (const auto& cluster : other.owned_clusters_) {
        owned_clusters_.push_back(std::make_unique<ZM_Tangent_Cluster>(*cluster));
        // The plain pointer stays valid when owned_clusters_ grows, since the vector moves the
        // unique_ptr and not the cluster behind it.
        clusters_.add(owned_clusters_.back().get());
    }
}

ZM_Tangent_Cluster* ZM_Tangent_Analytic_Snapper::add_cluster() {
    owned_clusters_.push_back(std::make_unique<ZM_Tangent_Cluster>());
    clusters_.add(owned_clusters_.back().get());
    return owned_clusters_.back().get();
}

void ZM_Tangent_Analytic_Snapper::delete_clusters() {
    // The plain pointers go before their owners, so clusters_ at no moment names a destroyed
    // cluster.
    clusters_.clear();
    owned_clusters_.clear();
}

// -------- lists --------

void ZM_Tangent_Analytic_Snapper::init() {
    if (arcs_ == nullptr) {
        arcs_ = new_graph_list();
    }
    if (nodes_ == nullptr) {
        nodes_ = new_graph_list();
    }
}

int ZM_Tangent_Analytic_Snapper::degree() const {
    return degree_;
}

void ZM_Tangent_Analytic_Snapper::take_graph(const VOID_LIST& nodes, const VOID_LIST& arcs) {
    init();
    zm_void_list_to_ee_list(nodes, *nodes_);
    zm_void_list_to_ee_list(arcs, *arcs_);
}

void ZM_Tangent_Analytic_Snapper::clear() {
    // init makes both lists together, so a missing arc list is taken to mean that there is no
    // graph at all.
    if (arcs_ == nullptr) {
        return;
    }
    // Arcs first: a node's cleanup loses its arc list, not its arcs. The
    // walks run over copies, as the entries are lost on the way.
    const ENTITY_LIST arcs = zm_graph_list_entries(arcs_);
    for (int i = 0; i < arcs.count(); ++i) {
        if (auto* arc = static_cast<ZM_GArc*>(arcs[i])) {
            arc->cleanup();
            arc->remove(1);
        }
    }
    const ENTITY_LIST nodes = zm_graph_list_entries(nodes_);
    for (int i = 0; i < nodes.count(); ++i) {
        if (auto* node = static_cast<ZM_GNode*>(nodes[i])) {
            node->cleanup();
            node->remove(1);
        }
    }
    // The clusters still hold plain pointers to the nodes and arcs just lost, so they go before
    // anything can walk them.
    delete_clusters();
    zm_graph_list_lose(arcs_);
    zm_graph_list_lose(nodes_);
}

void ZM_Tangent_Analytic_Snapper::clean_snapper() {
    clear();
}

// -------- the aggregate's copy and restore --------

void ZM_Tangent_Analytic_Snapper::copy_from(ENTITY_LIST& list,
                                            const ZM_Tangent_Analytic_Snapper& other) {
    body_ = zm_graph_index_of(list, other.body_);
    // add_to_list puts only the body in the copy list, so the arc and node lists have no index
    // there and are set to -1, which fix_from_array turns into null. fixup_copy_nodes_and_arcs
    // fills them afterwards.
    arcs_ = persistence::index_pointer<EE_LIST>(-1);
    nodes_ = persistence::index_pointer<EE_LIST>(-1);
    degree_ = other.degree_;
    delete_clusters();
}

void ZM_Tangent_Analytic_Snapper::add_to_list(ENTITY_LIST& list) const {
    list.add(body_);
}

void ZM_Tangent_Analytic_Snapper::restore_arcs_nodes() {
    body_ = persistence::index_pointer<BODY>(-1);
    arcs_ = persistence::index_pointer<EE_LIST>(-1);
    nodes_ = persistence::index_pointer<EE_LIST>(-1);
    delete_clusters();
}

void ZM_Tangent_Analytic_Snapper::fix_from_array(int count, ENTITY** array) {
    body_ =
        static_cast<BODY*>(entity_from_index(array, count, pointer_as_index(body_), 1, BODY_TYPE));
    arcs_ = static_cast<EE_LIST*>(
        entity_from_index(array, count, pointer_as_index(arcs_), 1, EE_LIST_TYPE));
    nodes_ = static_cast<EE_LIST*>(
        entity_from_index(array, count, pointer_as_index(nodes_), 1, EE_LIST_TYPE));
}

void ZM_Tangent_Analytic_Snapper::fixup_copy_clusters(ZM_Tangent_Analytic_Snapper& copy) const {
    // The copy's clusters are formed anew from its own lists, since cloned ones would name this
    // snapper's nodes. The copy's lists must therefore be filled before this call; otherwise no
    // cluster comes out.
    copy.delete_clusters();
    if (!owned_clusters_.empty()) {
        copy.form_clusters();
        copy.find_roots_and_make_DAGS();
    }
}

void ZM_Tangent_Analytic_Snapper::fixup_copy_nodes_and_arcs(
    ZM_Tangent_Analytic_Snapper& copy) const {
    // Both destination lists have to exist before the appends below dereference them.
    copy.init();
    if (arcs_ != nullptr) {
        zm_ee_list_append(*arcs_, *copy.arcs_);
    }
    if (nodes_ != nullptr) {
        zm_ee_list_append(*nodes_, *copy.nodes_);
    }
}

void ZM_Tangent_Analytic_Snapper::set_default_tolerances() {
    if (ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(body_)) {
        aggr->set_tolerances();
    }
}

// -------- the stage --------

// A graph built before is released first: a second build would put a
// second node on each surface, and the snaps find a surface's node through
// its first snap attribute, which would be the old one.
void ZM_Tangent_Analytic_Snapper::analyze() {
    if (zm_graph_list_entries(nodes_).iteration_count() > 0 ||
        zm_graph_list_entries(arcs_).iteration_count() > 0) {
        clear();
    }
    ZM_Tangency_Graph_Builder builder(body_, ZM_BUILD_UNSTABLE_VERTEX_GRAPH);
    builder.add_tangent_edge_arcs();
    builder.add_vertex_face_pair_arcs();
    builder.set_stage(ZM_BUILD_DONE);
    take_graph(builder.nodes(), builder.arcs());
    // Clusters must be formed before roots are sought, because find_roots_and_make_DAGS walks the
    // cluster list.
    form_clusters();
    find_roots_and_make_DAGS();
}

void ZM_Tangent_Analytic_Snapper::form_clusters() {
    delete_clusters();
    // These are working copies that shrink as clusters take their share; the snapper's own lists
    // stay as they are.
    VOID_LIST arcs;
    VOID_LIST nodes;
    if (arcs_ != nullptr) {
        zm_ee_list_to_void_list(*arcs_, arcs);
    }
    if (nodes_ != nullptr) {
        zm_ee_list_to_void_list(*nodes_, nodes);
    }
    // Each pass takes at least its starting node out of the list, so the loop ends. Five nodes
    // linked as A-B-C and D-E give two clusters, and a node without neighbours gives a cluster of
    // its own.
    while (nodes.iteration_count() > 0) {
        cluster_from_node(*add_cluster(), nodes, arcs);
    }
}

void ZM_Tangent_Analytic_Snapper::cluster_from_node(ZM_Graph& cluster, VOID_LIST& nodes,
                                                    VOID_LIST& arcs) {
    VOID_LIST level;
    // Starts from the first live node, passing over entries that earlier removals left empty.
    for (int i = 0; i < nodes.count() && level.iteration_count() == 0; ++i) {
        level.add(nodes[i]);
    }
    while (level.iteration_count() > 0) {
        VOID_LIST next;
        for (int i = 0; i < level.count(); ++i) {
            auto* node = static_cast<ZM_GNode*>(level[i]);
            // A node with two neighbours in the previous level can be queued twice; the second
            // time it is already in the cluster and is passed over.
            if (node == nullptr || cluster.nodes().lookup(node) >= 0) {
                continue;
            }
            cluster.nodes_for_update().add(node);
            nodes.remove(node);
            // Only what the snapper holds joins a cluster: a node or arc of
            // another graph never does.
            const ENTITY_LIST& adjacent = node->neighbours_orig();
            for (int j = 0; j < adjacent.count(); ++j) {
                // Because clustered nodes leave the working list, this one lookup answers both
                // questions: whether the snapper holds the neighbour and whether it is still
                // unclustered.
                if (adjacent[j] != nullptr && nodes.lookup(adjacent[j]) >= 0) {
                    next.add(adjacent[j]);
                }
            }
            const ENTITY_LIST& node_arcs = node->arcs_orig();
            for (int j = 0; j < node_arcs.count(); ++j) {
                if (node_arcs[j] != nullptr && arcs.lookup(node_arcs[j]) >= 0) {
                    cluster.arcs_for_update().add(node_arcs[j]);
                    // An arc is met from both of its ends. Removing it at the first keeps the
                    // second from adding it to the cluster again.
                    arcs.remove(node_arcs[j]);
                }
            }
        }
        level = next;
    }
}

void ZM_Tangent_Analytic_Snapper::find_roots_and_make_DAGS() {
    for (int i = 0; i < clusters_.count(); ++i) {
        if (auto* cluster = static_cast<ZM_Tangent_Cluster*>(clusters_[i])) {
            find_degree_root_and_make_DAG(*cluster);
        }
    }
}

void ZM_Tangent_Analytic_Snapper::calculate() {
    for (int i = 0; i < clusters_.count(); ++i) {
        auto* cluster = static_cast<ZM_Tangent_Cluster*>(clusters_[i]);
        if (cluster == nullptr) {
            continue;
        }
        // The stack is built from the in and out nodes, so the arcs must have been directed by
        // find_roots_and_make_DAGS before this.
        cluster->make_snapper_stack();
        const VOID_LIST& stack = cluster->snapper_stack();
        for (int j = 0; j < stack.count(); ++j) {
            if (auto* node = static_cast<ZM_GNode*>(stack[j])) {
                // Order matters: each snap may change its SURFACE, and later nodes are solved
                // against the changed one. With this kind a plain surface node tries all its
                // groups together and then each group alone, but not single neighbours. The result
                // is not used here, so a node that finds no move does not stop the rest.
                node->snap_out(ZM_SNAP_GROUPS_ONLY);
            }
        }
    }
}

void ZM_Tangent_Analytic_Snapper::debug_graph(FILE* file) {
    if (file == nullptr) {
        return;
    }
    const ATTRIB_ZM_AGGR_ANALYTIC* aggr = find_aggr_analytic(body_);
    const int stage = aggr == nullptr ? -1 : aggr->stage();
    std::fprintf(file, "\n Analytic Solver Tangency Graph ");
    std::fprintf(file, "\n Analytic Solver Stage %d ", stage);
    // Missing lists count as zero, so a snapper without a graph can be dumped too.
    std::fprintf(file, "\n Nodes : %d, Arcs: %d", nodes_ == nullptr ? 0 : nodes_->iteration_count(),
                 arcs_ == nullptr ? 0 : arcs_->iteration_count());
    for (int i = 0; i < clusters_.count(); ++i) {
        const auto* cluster = static_cast<const ZM_Tangent_Cluster*>(clusters_[i]);
        if (cluster == nullptr) {
            continue;
        }
        std::fprintf(file, "\n Analytic Solver Stage %d ", stage);
        std::fprintf(file, "\n*** *** ***");
        // The call is virtual and reaches the cluster's own dump, which adds the snapper stack;
        // that part lists no nodes until make_snapper_stack has run.
        cluster->debug(file);
    }
}
