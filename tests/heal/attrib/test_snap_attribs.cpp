/*
 * Checks the attributes that record snaps on faces and edges, mainly that their data survives
 * whatever happens to the model. A table supplies one populated attribute per class, and a single
 * test takes each through save, restore and copy. Faces are turned into positions in the body's
 * face list, so that the original, the restored body and the copy can be compared although their
 * pointers differ. The other tests cover the fixing up of face pointers from indices, the length
 * limit on names, and setters that are undone when their frame fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/snap_attribs.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// The order of this list is what the positions below refer to, so a restored or copied body has to
// list its faces in the same order as the original.
std::vector<FACE*> faces_of(BODY* body) {
    ENTITY_LIST list;
    get_faces(body, list);
    std::vector<FACE*> faces;
    for (int i = 0; i < list.count(); ++i) {
        faces.push_back(static_cast<FACE*>(list[i]));
    }
    return faces;
}

// Attributes are attached to this edge and later looked up on it, so the first edge of a restored
// or copied body must correspond to the original's. The body must have at least one edge.
EDGE* first_edge(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    return static_cast<EDGE*>(edges[0]);
}

// What one attribute class holds, read back as numbers: faces by their
// position in the body's face list (-1 for none).
using field_reader = std::function<std::vector<int>(ATTRIB*, const std::vector<FACE*>&)>;

int face_position(const FACE* face, const std::vector<FACE*>& faces) {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (faces[i] == face) {
            return static_cast<int>(i);
        }
    }
    // A face from outside the list gives -2, not -1. A copy that still pointed at the original's
    // face would therefore fail the comparison instead of passing for an attribute without a face.
    return face == nullptr ? -1 : -2;
}

struct snap_case {
    const char* save_name;
    // Held by address, so the type number is read when the test runs and not when the table is
    // built.
    const int* type;
    // Attaches a populated attribute to the body's first face or first edge.
    std::function<ATTRIB*(BODY*, const std::vector<FACE*>&)> make;
    field_reader fields;
    // Must list the values in the same order in which the fields reader returns them.
    std::vector<int> expected;
    int pattern_compatible;
};

// Serves both edge snap classes, which share these getters. The order is degree, first face,
// second face, state.
template <class A>
std::vector<int> edge_snap_fields(ATTRIB* a, const std::vector<FACE*>& faces) {
    auto* s = static_cast<A*>(a);
    return {s->get_deg(), face_position(s->get_face(), faces),
            face_position(s->get_other_face(), faces), s->get_state()};
}

std::vector<snap_case> snap_cases() {
    return {
        {"edge_comp",
         &ATTRIB_ZM_EDGE_COMP_TYPE,
         [](BODY* b, const std::vector<FACE*>&) -> ATTRIB* {
             return new ATTRIB_ZM_EDGE_COMP(first_edge(b), 7);
         },
         [](ATTRIB* a, const std::vector<FACE*>&) {
             return std::vector<int>{static_cast<ATTRIB_ZM_EDGE_COMP*>(a)->changed_curve()};
         },
         {7},
         1},
        {"face_scale",
         &ATTRIB_ZM_SCALE_SNAP_TYPE,
         [](BODY*, const std::vector<FACE*>& f) -> ATTRIB* {
             return new ATTRIB_ZM_SCALE_SNAP(f[0], -3);
         },
         [](ATTRIB* a, const std::vector<FACE*>&) {
             return std::vector<int>{static_cast<ATTRIB_ZM_SCALE_SNAP*>(a)->changed_curve()};
         },
         {-3},
         1},
        {"no_face_snap",
         &ATTRIB_ZM_NO_FACE_SNAP_TYPE,
         [](BODY*, const std::vector<FACE*>& f) -> ATTRIB* {
             auto* a = new ATTRIB_ZM_NO_FACE_SNAP(f[0], 4);
             // Raises the count from the 4 given to the constructor to the expected 5, so the
             // round trip has to carry the current count.
             a->add_snap();
             a->set_name("not saved");
             return a;
         },
         [](ATTRIB* a, const std::vector<FACE*>&) {
             return std::vector<int>{static_cast<ATTRIB_ZM_NO_FACE_SNAP*>(a)->no_snaps()};
         },
         {5},
         1},
        {"face_snapped",
         &ATTRIB_ZM_FACE_SNAP_TYPE,
         [](BODY*, const std::vector<FACE*>& f) -> ATTRIB* {
             // The attribute sits on face 0 and refers to face 3, so confusing the owner with the
             // stored face would show.
             return new ATTRIB_ZM_FACE_SNAP(f[0], 2, f[3]);
         },
         [](ATTRIB* a, const std::vector<FACE*>& faces) {
             auto* s = static_cast<ATTRIB_ZM_FACE_SNAP*>(a);
             return std::vector<int>{s->count(), face_position(s->get_face(), faces)};
         },
         {2, 3},
         1},
        // A null second face comes back null.
        {"edge_face",
         &ATTRIB_ZM_EDGE_FACE_SNAP_TYPE,
         [](BODY* b, const std::vector<FACE*>& f) -> ATTRIB* {
             return new ATTRIB_ZM_EDGE_FACE_SNAP(first_edge(b), 2, f[4], nullptr, 6);
         },
         edge_snap_fields<ATTRIB_ZM_EDGE_FACE_SNAP>,
         {2, 4, -1, 6},
         1},
        {"edge_init",
         &ATTRIB_ZM_INITIAL_EDGE_SNAP_TYPE,
         [](BODY* b, const std::vector<FACE*>& f) -> ATTRIB* {
             // Reads back as degree 1, faces at positions 1 and 5, and state 9. Here both faces
             // are set, where the case before leaves the second one null.
             return new ATTRIB_ZM_INITIAL_EDGE_SNAP(first_edge(b), 1, f[1], f[5], 9);
         },
         edge_snap_fields<ATTRIB_ZM_INITIAL_EDGE_SNAP>,
         {1, 1, 5, 9},
         1},
    };
}

ATTRIB* find_in(BODY* body, int type) {
    // Each case attaches a single attribute, either to a face or to the first edge, so trying the
    // faces first and then the edge finds it without knowing which kind the case uses.
    for (FACE* f : faces_of(body)) {
        if (ATTRIB* a = find_leaf_attrib(f, type)) {
            return a;
        }
    }
    return find_leaf_attrib(first_edge(body), type);
}

// Every field the class saves comes back from a restore and from a copy of
// the body (faces as the copy's faces), and the restored model saves to the
// same bytes.
TEST(HealSnapAttribs, SaveRestoreAndCopyKeepEveryField) {
    for (const snap_case& c : snap_cases()) {
        SCOPED_TRACE(c.save_name);
        BODY* body = make_block();
        ATTRIB* a = c.make(body, faces_of(body));
        EXPECT_STREQ(a->type_name(), c.save_name);
        EXPECT_EQ(a->identity(0), *c.type);
        // The class sits three levels down: level 3 and level 0, the object's own type, agree,
        // level 2 is the common healing attribute, and a level deeper than the class gives -1.
        EXPECT_EQ(a->identity(3), *c.type);
        EXPECT_EQ(a->identity(2), ATTRIB_ZM_TYPE);
        EXPECT_EQ(a->identity(4), -1);
        EXPECT_EQ(a->is_deepcopyable(), 0);
        EXPECT_EQ(c.fields(a, faces_of(body)), c.expected);

        const std::string text = save_entities(one(body));
        EXPECT_NE(text.find(std::string("\"") + c.save_name + "\"3"), std::string::npos);
        // The restored list is kept because it is saved again below and compared with the first
        // text.
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        auto* body2 = static_cast<BODY*>(restored[0]);
        ATTRIB* a2 = find_in(body2, *c.type);
        ASSERT_NE(a2, nullptr);
        EXPECT_EQ(c.fields(a2, faces_of(body2)), c.expected);
        EXPECT_EQ(save_entities(restored), text);

        auto* copy = static_cast<BODY*>(copy_entity(body));
        ATTRIB* a3 = find_in(copy, *c.type);
        ASSERT_NE(a3, nullptr);
        // Positions are taken in the copy's own face list, so a pointer left on the original's
        // face would read as -2.
        EXPECT_EQ(c.fields(a3, faces_of(copy)), c.expected);
        delete_model(copy);
        delete_model(body2);
        delete_model(body);
    }
}

// A face index that names an entity of another kind (a damaged file, a
// wrong copy list) is refused; a null face stays null.
TEST(HealSnapAttribs, FaceIndexOfAnotherKindIsRefused) {
    BODY* body = make_block();
    FACE* face = faces_of(body)[0];
    EDGE* edge = first_edge(body);
    // The edge gets index 0 and the face index 1. Fixing up against edges_only then finds an edge
    // where a face is wanted, while as_listed gives the same face back.
    ENTITY_LIST list;
    list.add(edge);
    list.add(face);
    ENTITY* edges_only[] = {edge, edge};
    ENTITY* as_listed[] = {edge, face};

    // Each attribute turns its faces into indices of the list, then is fixed
    // up against an array.
    auto fix_up = [&](ATTRIB* a, ENTITY** array) {
        a->copy_pointers_under_this(list);
        a->fix_pointers(array, 2);
    };
    // With a null owner these attributes hang on no entity, so deleting the body does not reach
    // them and they are lost one by one at the end.
    auto* wrong = new ATTRIB_ZM_FACE_SNAP(nullptr, 1, face);
    EXPECT_THROW(fix_up(wrong, edges_only), obri_exception);
    // The first face is null and the second one is wrong, so the check has to get past a null and
    // look at both pointers.
    auto* wrong_edge = new ATTRIB_ZM_INITIAL_EDGE_SNAP(nullptr, 1, nullptr, face, 0);
    EXPECT_THROW(fix_up(wrong_edge, edges_only), obri_exception);

    auto* snap = new ATTRIB_ZM_FACE_SNAP(nullptr, 1, face);
    fix_up(snap, as_listed);
    EXPECT_EQ(snap->get_face(), face);
    auto* edge_snap = new ATTRIB_ZM_EDGE_FACE_SNAP(nullptr, 1, face, nullptr, 0);
    fix_up(edge_snap, as_listed);
    EXPECT_EQ(edge_snap->get_face(), face);
    EXPECT_EQ(edge_snap->get_other_face(), nullptr);
    for (ATTRIB* a : std::vector<ATTRIB*>{wrong, wrong_edge, snap, edge_snap}) {
        a->lose();
    }
    delete_model(body);
}

TEST(HealSnapAttribs, NameKeepsFifteenCharactersAndCopiesLeaveItOut) {
    BODY* body = make_block();
    auto* a = new ATTRIB_ZM_NO_FACE_SNAP(faces_of(body)[0], 2);
    EXPECT_STREQ(a->get_name(), "");
    // Twenty letters go in, and the first fifteen, a to o, are kept.
    a->set_name("abcdefghijklmnopqrst");
    EXPECT_EQ(std::strlen(a->get_name()), 15u);
    EXPECT_STREQ(a->get_name(), "abcdefghijklmno");
    // A null name is ignored: the earlier one stays and is not cleared.
    a->set_name(nullptr);
    EXPECT_STREQ(a->get_name(), "abcdefghijklmno");
    EXPECT_EQ(a->get_nbr_tgtl_list(), nullptr);
    // Two different calls lower the same count, taking it from 2 to 0.
    a->sub_snap();
    a->decr_snap();
    EXPECT_EQ(a->no_snaps(), 0);

    auto* copy = static_cast<BODY*>(copy_entity(body));
    auto* a2 = static_cast<ATTRIB_ZM_NO_FACE_SNAP*>(
        find_leaf_attrib(faces_of(copy)[0], ATTRIB_ZM_NO_FACE_SNAP_TYPE));
    ASSERT_NE(a2, nullptr);
    // The copy takes over the lowered count, not the 2 given at construction, while its name
    // starts out empty.
    EXPECT_EQ(a2->no_snaps(), 0);
    EXPECT_STREQ(a2->get_name(), "");
    delete_model(copy);
    delete_model(body);
}

// Setters back up first: a failed frame gives the old values back; the two
// edge snaps reset their state to different values.
TEST(HealSnapAttribs, SettersRollBackAndResetStates) {
    BODY* body = make_block();
    const std::vector<FACE*> f = faces_of(body);
    auto* edge_face = new ATTRIB_ZM_EDGE_FACE_SNAP(first_edge(body), 2, f[0], f[1], 5);
    auto* initial = new ATTRIB_ZM_INITIAL_EDGE_SNAP(first_edge(body), 3, f[0], f[1], 5);
    auto* face_snap = new ATTRIB_ZM_FACE_SNAP(f[2], 1, f[3]);
    auto* comp = new ATTRIB_ZM_EDGE_COMP(first_edge(body), 1);
    auto* no_snap = new ATTRIB_ZM_NO_FACE_SNAP(f[4], 3);
    no_snap->set_name("kept");
    // Taken after all attributes are attached and named, so that it describes exactly the state
    // the failed frame has to bring back.
    const std::string before = save_entities(one(body));
    const outcome failed = api_frame(bb_type::api, [&](outcome& out) {
        edge_face->set_deg(8);
        edge_face->set_face2(nullptr);
        initial->set_state(4);
        face_snap->set_face(nullptr);
        face_snap->set_count(9);
        comp->set_curve(0);
        no_snap->set_name("rolled back");
        no_snap->add_snap();
        // Reporting a failure as the outcome is what makes the frame undo the changes. Without
        // this line they would stay.
        out = kernel_api_failure();
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(edge_face->get_deg(), 2);
    EXPECT_EQ(edge_face->get_other_face(), f[1]);
    EXPECT_EQ(initial->get_state(), 5);
    EXPECT_EQ(face_snap->get_face(), f[3]);
    EXPECT_EQ(face_snap->count(), 1);
    EXPECT_EQ(comp->changed_curve(), 1);
    EXPECT_STREQ(no_snap->get_name(), "kept");
    EXPECT_EQ(no_snap->no_snaps(), 3);
    // The saved text also covers the parts of the model that the single checks above leave out.
    EXPECT_EQ(save_entities(one(body)), before);

    // Both states are 5 at this point, so the 1 and the 0 below come from the resets. These run
    // outside the frame and are not undone.
    edge_face->reset_state();
    initial->reset_state();
    EXPECT_EQ(edge_face->get_state(), 1);
    EXPECT_EQ(initial->get_state(), 0);
    delete_model(body);
}

}  // namespace
