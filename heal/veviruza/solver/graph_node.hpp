#pragma once
// ZM_GNode: a node of the solver's tangency graph, and the enumerations the
// graph's nodes and arcs share.
//
// A node stands for an analytic surface (or a group of surfaces, or an
// unstable vertex) that takes part in snapping. Nodes and arcs are healing
// attributes attached to no owner, so that roll-back, copy, save and restore
// treat them like the model; they are use-counted, the lists of the snapper
// that builds the graph and the surface's snap attribute being their users.
//
// Adjacency. Every arc in a node's arc list has the node as one end; for
// each arc added, the neighbour list holds the arc's other end; an arc
// directed from p to q puts q in p's out list and p in q's in list, and an
// undirected arc is in neither. The four lists are kernel EE_LISTs made on
// first use, so that a node made for a restore or a copy holds none: the
// graph is never saved or copied with the model, and a restored or copied
// node starts without arcs until the solver builds its graph again.
//
// Use counts come back with roll-back through each entity's own backup, so
// nothing in the graph adjusts them on a roll-back notification.

#include <cstdio>

#include "heal/veviruza/attrib/at_zm.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/persistence.hpp"

class BODY;
class ZM_GArc;

// The direction of an arc: from its first node to its second (forward),
// from the second to the first (backward), or none.
enum ZM_GArcDir : int {
    ZM_GARC_FORWARD = 0,
    ZM_GARC_BACKWARD = 1,
    ZM_GARC_UNDIRECTED = 2,
};

// Why two nodes are joined: their surfaces meet along an edge, or they are a
// face pair at a vertex where more than three faces meet.
enum ZM_GArcType : int {
    ZM_GARC_EDGE = 0,
    ZM_GARC_UNSTABLE_VERTEX = 1,
};

// How far a node that finds no move with its neighbour groups goes on: with
// ZM_SNAP_TRY_MEMBERS it also tries each neighbour surface alone. The
// snappers of the component always pass ZM_SNAP_GROUPS_ONLY.
enum ZM_Snap_Type : int {
    ZM_SNAP_TRY_MEMBERS = 0,
    ZM_SNAP_GROUPS_ONLY = 1,
};

extern int ZM_GNode_TYPE;
inline constexpr int ZM_GNode_LEVEL = 3;

class ZM_GNode : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ZM_GNode)
  public:
    ZM_GNode();

    // The class's part of the copy: pointers as indices of the list.
    virtual void copy_from(ENTITY_LIST& list, const ZM_GNode* from);
    // Adds what a copy of the node must take along.
    virtual void add_to_list(ENTITY_LIST& list) const;
    // Turns the indices copy_from left back into entities of the array.
    virtual void fix_from_array(int count, ENTITY** array);
    // Moves the node's surfaces into place; 1 when they are in place or were
    // moved. A bare node has nothing to move and answers 0.
    virtual int snap_out(ZM_Snap_Type kind);
    // Prints the degree and, for each arc, the other node and the arc's
    // direction as seen from this node.
    virtual void debug(FILE* file) const;
    // Loses the node's lists; the graph's owner then releases its use.
    virtual void cleanup();

    // Takes every arc of the node out of the arc lists of both its ends;
    // the neighbour, in and out lists stay as they are.
    void remove_node();
    // The first arc of the arc list that ends at `other`: 1 with the arc, or
    // 0 with null.
    int get_arc_with_node(const ZM_GNode* other, ZM_GArc*& arc) const;

    int degree() const;
    int in_degree() const;
    int out_degree() const;
    // The lists, empty while the node has none.
    const ENTITY_LIST& arcs_orig() const;
    const ENTITY_LIST& neighbours_orig() const;
    const ENTITY_LIST& out_nodes() const;
    const ENTITY_LIST& in_nodes() const;
    // Backed up; the out list becomes the live entries of `nodes`, in order.
    void set_outgoing_nodes(const ENTITY_LIST& nodes);
    // From three out nodes up, orders them for snapping: nodes of the
    // unstable kind first, nodes joined to this one at an unstable vertex
    // last, the others by their surfaces'
    // kind (torus, sphere, cone, then plane and the rest) and within a kind
    // the smaller first; nodes no rule tells apart keep their order.
    void sort_outgoing_nodes();

    BODY* get_body() const { return body_; }
    BODY* get_body_for_change();
    void set_body_for_change(BODY* body);
    int get_snap_outcome() const { return snap_outcome_; }
    void set_snap_outcome(int outcome);
    int get_surface_modify() const { return surface_modify_; }
    void set_surface_modify(int modified);

    int is_use_counted() const override { return 1; }
    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    // Loses the lists the node still holds with it.
    void lose() override;

    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  protected:
    friend class ZM_GArc;
    // Backed up: the arc joins the arc list and its other end the neighbour
    // list.
    void add_arc(ZM_GArc* arc);
    // Backed up: the arc leaves the arc list.
    void remove_arc(ZM_GArc* arc);
    // The orientation lists for an arc's change of direction.
    void add_out_node(ZM_GNode* node);
    void add_in_node(ZM_GNode* node);
    void remove_orientation_entries(ZM_GNode* node);

  private:
    void lose_lists();

    EE_LIST* arcs_ = nullptr;
    EE_LIST* neighbours_ = nullptr;
    BODY* body_ = nullptr;
    EE_LIST* out_ = nullptr;
    EE_LIST* in_ = nullptr;
    int snap_outcome_ = 1;
    int surface_modify_ = 0;
};

int is_ZM_GNode(const ENTITY* e);

// -------- helpers shared by the graph's classes --------

// The live entries of an EE_LIST the graph made on first use; empty for null.
const ENTITY_LIST& zm_graph_list_entries(const EE_LIST* list);
// The list, made (as a change of `holder`, backed up) when it is null.
EE_LIST* zm_graph_list_for_change(ENTITY* holder, EE_LIST*& list);
// Clears, loses and forgets a list the holder made.
void zm_graph_list_lose(EE_LIST*& list);
// An entity pointer held as its index in the copy list (-1 when absent or
// null) until the fix-up.
template <class T>
T* zm_graph_index_of(const ENTITY_LIST& list, const T* e) {
    return persistence::index_pointer<T>(e == nullptr ? -1 : list.lookup(e));
}
