/*
 * Holds a node's adjacency in four lists that are made at their first entry and read through one
 * shared empty list until then. Arcs drive the changes: each arc enters itself at its ends, and
 * its direction code calls the add and remove functions here on both nodes, so one node's list
 * shows only its half of a relation. The body pointer has a second form during copy and restore,
 * an index, which the fix-up turns back into an entity.
 */
#include "heal/veviruza/solver/graph_node.hpp"

#include <cinttypes>
#include <new>

#include "heal/veviruza/attrib/zm_restore_heads_impl.hpp"
#include "heal/veviruza/solver/graph_arc.hpp"
#include "heal/veviruza/solver/graph_restore_heads_impl.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"

int ZM_GNode_TYPE = 0;
restore_subclasses ZM_GNode_subclasses;

namespace {
constexpr const char* source_file = "heal/veviruza/solver/graph_node";
constexpr const char* save_name = "ZM_GNode";

}  // namespace

// -------- list helpers --------

const ENTITY_LIST& zm_graph_list_entries(const EE_LIST* list) {
    // The empty list is static because callers keep the returned reference, which must outlive
    // this call.
    static const ENTITY_LIST none;
    return list == nullptr ? none : list->list();
}

EE_LIST* zm_graph_list_for_change(ENTITY* holder, EE_LIST*& list) {
    // The holder is backed up only when its pointer is about to change. The pointer is taken by
    // reference, so the new list lands directly in the holder's field.
    if (list == nullptr) {
        holder->backup();
        list = new (source_file, __LINE__) EE_LIST(1);
    }
    return list;
}

void zm_graph_list_lose(EE_LIST*& list) {
    if (list != nullptr) {
        list->clear();
        list->lose();
        // Resetting the pointer makes a repeated call harmless and lets the next addition make a
        // fresh list.
        list = nullptr;
    }
}

// -------- ZM_GNode --------

ATTRIB_ZM_DEFINE(ZM_GNode, ATTRIB_ZM, ZM_GNode_LEVEL, save_name, source_file, ATTRIB_ZM_subclasses)

ZM_GNode::ZM_GNode() : ATTRIB_ZM(nullptr) {}

void ZM_GNode::add_arc(ZM_GArc* arc) {
    backup();
    zm_graph_list_for_change(this, arcs_)->add(arc);
    // Needs an arc whose ends are already listed. For a self-loop both vertices are this node, so
    // the node becomes its own neighbour.
    ZM_GNode* other = arc->first_vertex() == this ? arc->second_vertex() : arc->first_vertex();
    zm_graph_list_for_change(this, neighbours_)->add(other);
}

void ZM_GNode::remove_arc(ZM_GArc* arc) {
    backup();
    // The neighbour list is not touched, so it can still name a node whose arc has left.
    if (arcs_ != nullptr) {
        arcs_->remove(arc);
    }
}

void ZM_GNode::remove_node() {
    backup();
    // The walk runs over a copy, as each arc takes itself out of this list.
    const ENTITY_LIST arcs = arcs_orig();
    for (int i = 0; i < arcs.count(); ++i) {
        if (auto* arc = static_cast<ZM_GArc*>(arcs[i])) {
            arc->remove_arc();
        }
    }
}

int ZM_GNode::get_arc_with_node(const ZM_GNode* other, ZM_GArc*& arc) const {
    const ENTITY_LIST& arcs = arcs_orig();
    for (int i = 0; i < arcs.count(); ++i) {
        auto* a = static_cast<ZM_GArc*>(arcs[i]);
        // Either end may match, so the arc's direction plays no part. Passing the node itself
        // finds its first live arc, as that arc has this node as an end.
        if (a != nullptr && (a->first_vertex() == other || a->second_vertex() == other)) {
            arc = a;
            return 1;
        }
    }
    arc = nullptr;
    return 0;
}

int ZM_GNode::degree() const {
    // Null slots can occur in the list, as the loops over it show, so the degree uses the count of
    // live entries instead of count().
    return arcs_orig().iteration_count();
}
int ZM_GNode::in_degree() const {
    return in_nodes().iteration_count();
}
int ZM_GNode::out_degree() const {
    return out_nodes().iteration_count();
}

const ENTITY_LIST& ZM_GNode::arcs_orig() const {
    return zm_graph_list_entries(arcs_);
}
const ENTITY_LIST& ZM_GNode::neighbours_orig() const {
    return zm_graph_list_entries(neighbours_);
}
const ENTITY_LIST& ZM_GNode::out_nodes() const {
    return zm_graph_list_entries(out_);
}
const ENTITY_LIST& ZM_GNode::in_nodes() const {
    return zm_graph_list_entries(in_);
}

void ZM_GNode::set_outgoing_nodes(const ENTITY_LIST& nodes) {
    backup();
    EE_LIST* out = zm_graph_list_for_change(this, out_);
    // The argument must not be this node's own out list, since it would be emptied before it is
    // read; sort_outgoing_nodes passes a separate list for that reason. The in lists of the listed
    // nodes are not updated.
    out->clear();
    for (int i = 0; i < nodes.count(); ++i) {
        out->add(nodes[i]);
    }
}

void ZM_GNode::add_out_node(ZM_GNode* node) {
    // Records one side only. ZM_GArc::orient makes the matching add_in_node call on the other
    // node.
    zm_graph_list_for_change(this, out_)->add(node);
}

void ZM_GNode::add_in_node(ZM_GNode* node) {
    zm_graph_list_for_change(this, in_)->add(node);
}

void ZM_GNode::remove_orientation_entries(ZM_GNode* node) {
    // Both lists are cleared of the node, so the caller need not know which way the arc pointed.
    if (out_ != nullptr) {
        out_->remove(node);
    }
    if (in_ != nullptr) {
        in_->remove(node);
    }
}

BODY* ZM_GNode::get_body_for_change() {
    backup();
    return body_;
}

void ZM_GNode::set_body_for_change(BODY* body) {
    backup();
    body_ = body;
}

void ZM_GNode::set_snap_outcome(int outcome) {
    backup();
    snap_outcome_ = outcome;
}

void ZM_GNode::set_surface_modify(int modified) {
    backup();
    surface_modify_ = modified;
}

int ZM_GNode::snap_out(ZM_Snap_Type) {
    return 0;
}

void ZM_GNode::debug(FILE* file) const {
    std::fprintf(file, "\t\tDegree: %d\n", degree());
    std::fprintf(file, "\t\tArc List: \n");
    const ENTITY_LIST& arcs = arcs_orig();
    for (int i = 0; i < arcs.count(); ++i) {
        const auto* arc = static_cast<const ZM_GArc*>(arcs[i]);
        if (arc == nullptr) {
            continue;
        }
        const bool first = arc->first_vertex() == this;
        const ZM_GNode* other = first ? arc->second_vertex() : arc->first_vertex();
        int direction = arc->direction();
        // The stored direction is relative to the arc's first vertex and is flipped when seen from
        // the second. An arc p to q stored as forward prints "forward" for p and "backward" for q.
        if (!first && direction != ZM_GARC_UNDIRECTED) {
            direction = direction == ZM_GARC_FORWARD ? ZM_GARC_BACKWARD : ZM_GARC_FORWARD;
        }
        const char* word = direction == ZM_GARC_FORWARD    ? "forward"
                           : direction == ZM_GARC_BACKWARD ? "backward"
                                                           : "";
        std::fprintf(file, "%" PRIxPTR " %s", reinterpret_cast<std::uintptr_t>(other), word);
    }
}

void ZM_GNode::lose_lists() {
    zm_graph_list_lose(arcs_);
    zm_graph_list_lose(neighbours_);
    zm_graph_list_lose(out_);
    zm_graph_list_lose(in_);
}

void ZM_GNode::cleanup() {
    backup();
    lose_lists();
}

// A node lost without its cleanup would leave its lists in the model.
void ZM_GNode::lose() {
    if (is_lost()) {
        return;
    }
    // The backup precedes the loss of the lists, so that roll-back can restore the four pointers
    // as they were.
    backup();
    lose_lists();
    ATTRIB_ZM::lose();
}

// Only the names are saved: the graph is built again by the solver.
void ZM_GNode::save_common(entity_writer& out) const {
    out.write_id_level(save_name, ZM_GNode_LEVEL);
    ATTRIB_ZM::save_common(out);
}

void ZM_GNode::restore_common(entity_reader& in) {
    in.read_id_level(save_name, ZM_GNode_LEVEL);
    ATTRIB_ZM::restore_common(in);
    // No body is written by save_common, so the field gets index -1, the form that fix_from_array
    // expects to find.
    body_ = persistence::index_pointer<BODY>(-1);
}

void ZM_GNode::add_to_list(ENTITY_LIST&) const {}

// The body is not taken along: a copy of a single surface must not copy the
// whole body it belongs to. The lists stay behind too, as the graph is not
// copied.
void ZM_GNode::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {
    ATTRIB_ZM::copy_scan(list, reason);
    if (reason != SCAN_SAVE) {
        add_to_list(list);
    }
}

void ZM_GNode::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags,
                           SCAN_TYPE reason) {
    ATTRIB_ZM::copy_common(list, from, map, flags, reason);
    copy_from(list, static_cast<const ZM_GNode*>(from));
}

// A copy keeps the snap outcome and refers to the copy of the body when the
// body is copied with it; it starts without lists, unmodified and unused.
void ZM_GNode::copy_from(ENTITY_LIST& list, const ZM_GNode* from) {
    // From here until the fix-up the field holds an index and must not be dereferenced. A body at
    // position 3 of the list is held as 3, one that is not copied along as -1.
    body_ = zm_graph_index_of(list, from->body_);
    snap_outcome_ = from->snap_outcome_;
    if (from != this) {
        // The pointers are forgotten without losing the lists, which still belong to the source.
        // Copying a node onto itself skips this and keeps its graph.
        arcs_ = neighbours_ = out_ = in_ = nullptr;
        surface_modify_ = 0;
        set_use_count(0);
    }
}

void ZM_GNode::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {
    ATTRIB_ZM::fix_common(array, count, reason);
    fix_from_array(count, array);
}

void ZM_GNode::fix_from_array(int count, ENTITY** array) {
    backup();
    // Reads the field as an index, so it may run only once after a copy or restore; a second run
    // would take a real pointer for an index.
    body_ =
        static_cast<BODY*>(entity_from_index(array, count, pointer_as_index(body_), 1, BODY_TYPE));
}
