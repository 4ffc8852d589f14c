#pragma once
// The faces of the single-body stitch pass running on this thread, for the
// pair checks that look for other free coedges near an edge: through the
// pass's range tree of face boxes they see only the faces around the edge
// instead of walking every edge of the body for each pair.

#include "platform/base/box.hpp"

class ENTITY_LIST;
class FACE;
template <class Payload>
class i_range_tree;

namespace stch_pass_faces {

// While alive, near_faces() answers from `tree` on this thread.
class scope {
  public:
    explicit scope(i_range_tree<FACE*>& tree);
    ~scope();
    scope(const scope&) = delete;
    scope& operator=(const scope&) = delete;

  private:
    i_range_tree<FACE*>* previous_;
};

// Appends the faces of the running pass whose stored boxes overlap `box`
// (with resabs slack); false, with nothing appended, when no pass runs on
// this thread.
bool near_faces(const QOR::box& box, ENTITY_LIST& faces);

}  // namespace stch_pass_faces
