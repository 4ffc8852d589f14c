#pragma once
// A query of the stitch's tree of face boxes with one box: the subtree
// tests shared by every such query; what an entry found does is the
// deriving context's.

#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/stitch/range_tree.hpp"
#include "platform/base/box.hpp"

class FACE;

class face_box_query_context : public TraverserContextBase<FACE*> {
  public:
    explicit face_box_query_context(const QOR::box& query) : query_(query) {}

    bool enclosed(const QOR::box& node_box) override { return query_ >> node_box; }
    bool overlaps(const QOR::box& node_box) override {
        return boxes_overlap_resabs(query_, node_box);
    }
    bool overlaps_again(const QOR::box& node_box) override { return overlaps(node_box); }
    int visit_node(const i_range_tree_node<FACE*>&) override { return 1; }

  protected:
    const QOR::box& query() const { return query_; }

  private:
    QOR::box query_;
};
