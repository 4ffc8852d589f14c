#pragma once
// ZM_GArc: an arc of the solver's tangency graph, joining two nodes that must
// end up tangent, coincident or incident.
//
// The arc keeps its two ends in a vertex list (first, then second; an arc
// whose ends are one node lists it once) and adds itself to the arc lists of
// both ends when made. Its stored direction is what set_direction and
// force_direction last set; only they change the nodes' in and out lists.

#include "heal/veviruza/solver/graph_node.hpp"

extern int ZM_GArc_TYPE;
inline constexpr int ZM_GArc_LEVEL = 3;

class ZM_GArc : public ATTRIB_ZM {
    ATTRIB_ZM_FUNCTIONS(ZM_GArc)
  public:
    // No ends, forward, along an edge: the form of restores and copies.
    ZM_GArc();

    // An arc of type `type` between the nodes; it starts undirected whatever
    // `direction` says.
    static ZM_GArc* create(ZM_GNode* first, ZM_GNode* second, ZM_GArcDir direction,
                           ZM_GArcType type);

    virtual void copy_from(ENTITY_LIST& list, const ZM_GArc* from);
    virtual void add_to_list(ENTITY_LIST& list) const;
    virtual void fix_from_array(int count, ENTITY** array);
    // Loses the vertex list.
    virtual void cleanup();
    // Backed up. The entries of the previous direction leave the nodes'
    // lists, then those of the new one join them; undirected adds none.
    virtual void set_direction(ZM_GArcDir direction);
    // The same as set_direction for a plain arc.
    virtual void force_direction(ZM_GArcDir direction);

    // Takes the arc out of the arc lists of both its ends.
    void remove_arc();

    ZM_GNode* first_vertex() const;
    ZM_GNode* second_vertex() const;
    const ENTITY_LIST& vertices() const { return zm_graph_list_entries(vertices_); }
    // Distinct ends: 2, or 1 for an arc from a node to itself.
    int degree() const { return vertices().iteration_count(); }
    ZM_GArcDir direction() const { return direction_; }
    ZM_GArcDir& get_direction_for_change();
    ZM_GArcType arc_type() const { return type_; }
    void set_type(ZM_GArcType type);

    int is_use_counted() const override { return 1; }
    int is_deepcopyable() const override { return 0; }
    int pattern_compatible() const override { return 1; }
    // Loses the vertex list the arc still holds with it.
    void lose() override;

    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_COPY) const override;
    void copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map = nullptr,
                     int flags = 0, SCAN_TYPE reason = SCAN_COPY) override;
    void fix_common(ENTITY* array[], int count, SCAN_TYPE reason = SCAN_COPY) override;

  protected:
    ZM_GArc(ZM_GNode* first, ZM_GNode* second, ZM_GArcDir direction, ZM_GArcType type);

    // Backed up with the nodes: takes the two ends out of each other's in
    // and out lists when the arc had a direction.
    void remove_orientation();
    // Stores the direction; undirected leaves the lists alone, forward and
    // backward add the arc's entries.
    void store_and_orient(ZM_GArcDir direction);
    // Makes the arc point from `from` to `to` in the nodes' lists.
    static void orient(ZM_GNode* from, ZM_GNode* to);

  private:
    EE_LIST* vertices_ = nullptr;
    ZM_GArcDir direction_ = ZM_GARC_FORWARD;
    ZM_GArcType type_ = ZM_GARC_EDGE;
};

int is_ZM_GArc(const ENTITY* e);
