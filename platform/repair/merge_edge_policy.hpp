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
    // Whether the edge between two faces on the same surface may go.
    virtual bool may_merge(EDGE* edge) const = 0;

  protected:
    merge_edge_callback() = default;
    merge_edge_callback(const merge_edge_callback&) = default;
    merge_edge_callback& operator=(const merge_edge_callback&) = default;
};

// The standard policy. Its four switches are kept as the stitch passes
// them ((merge_flag3, 0 or 1, merge_flag2, 0 or 1)) and have no meaning yet:
// every edge it is asked about may go.
class standard_merge_edge_cb : public merge_edge_callback {
  public:
    standard_merge_edge_cb(int flag1, int flag2, int flag3, int flag4)
        : flags_{flag1, flag2, flag3, flag4} {}
    bool may_merge(EDGE* edge) const override;
    int flag(int i) const { return i >= 0 && i < 4 ? flags_[i] : 0; }

  private:
    int flags_[4];
};
