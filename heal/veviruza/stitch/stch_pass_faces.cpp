/*
 * Keeps one range tree pointer per thread and queries that tree with a box, gathering the faces
 * whose entry boxes overlap it. Each scope saves the pointer it replaces and its destructor puts
 * it back, so nested scopes must end in the reverse order of their start.
 */
#include "heal/veviruza/stitch/stch_pass_faces.hpp"

#include "heal/veviruza/SDK/box_overlap.hpp"
#include "heal/veviruza/stitch/face_box_query_impl.hpp"
#include "heal/veviruza/stitch/range_tree.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace {

thread_local i_range_tree<FACE*>* running_pass_tree = nullptr;

// Every face whose stored box overlaps the query box.
class near_face_context : public face_box_query_context {
  public:
    near_face_context(const QOR::box& query, ENTITY_LIST& faces)
        : face_box_query_context(query), faces_(faces) {}

    int visit_entry(const QOR::box& entry_box, FACE* payload) override {
        if (boxes_overlap_resabs(query(), entry_box)) {
            faces_.add(payload);
        }
        return 1;
    }

  private:
    ENTITY_LIST& faces_;
};

}  // namespace

namespace stch_pass_faces {

scope::scope(i_range_tree<FACE*>& tree) : previous_(running_pass_tree) {
    running_pass_tree = &tree;
}

scope::~scope() {
    running_pass_tree = previous_;
}

bool near_faces(const QOR::box& box, ENTITY_LIST& faces) {
    // False means there was no tree to ask, while true with no face added means the tree was asked
    // and nothing overlapped.
    if (running_pass_tree == nullptr) {
        return false;
    }
    near_face_context context(box, faces);
    running_pass_tree->query(context);
    return true;
}

}  // namespace stch_pass_faces
