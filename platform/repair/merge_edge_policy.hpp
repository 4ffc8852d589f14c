#pragma once
// The policy that decides which edges a face merge may remove.
//
// The abstract policy lives here, beside its one named implementation,
// because the boolean library's face merge takes it and the boolean library
// sits above this one.

class EDGE;

class merge_edge_callback {
  public:
    virtual ~merge_edge_callback();
    // Whether the edge between two faces on the same surface may go. The
    // face merge asks only about such edges; seams never go.
    virtual bool may_merge(EDGE* edge) const = 0;

  protected:
    merge_edge_callback() = default;
    merge_edge_callback(const merge_edge_callback&) = default;
    merge_edge_callback& operator=(const merge_edge_callback&) = default;
};

// The standard policy. The stitch makes it with (merge_flag3, 0,
// merge_flag2, 1); older behaviour versions pass 1 second and 0 fourth.
// Each switch, when non-zero, lets one more kind of edge go:
//   1 tolerant edges (TEDGE), whose tolerance records a gap a merge hides;
//   2 edges carrying glue tolerances, which record a join made on purpose;
//   3 edges between faces on distinct SURFACE entities that are the same
//     surface (0: only faces sharing one SURFACE entity merge);
//   4 edges at a double-sided (sheet) face.
// An edge of none of these kinds may always go; a null edge never.
class standard_merge_edge_cb : public merge_edge_callback {
  public:
    standard_merge_edge_cb(int tolerant_edges, int glued_edges, int distinct_surfaces,
                           int double_sided_faces)
        : flags_{tolerant_edges, glued_edges, distinct_surfaces, double_sided_faces} {}
    bool may_merge(EDGE* edge) const override;
    // The switches by position 0 to 3 as given; 0 for any other position.
    int flag(int i) const { return i >= 0 && i < 4 ? flags_[i] : 0; }

  private:
    int flags_[4];
};
