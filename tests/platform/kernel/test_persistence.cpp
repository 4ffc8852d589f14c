/*
 * Saves models to text, restores and copies them, and checks that nothing is lost, invented or
 * leaked on the way. Three attribute classes defined here, with their registrations, exercise
 * fields that depend on the save version, subclasses registered before their parents, and
 * attributes that are left out of a save. Most tests build a body, pass it through save_entities()
 * and restore_entities(), then compare texts, links or use counts, and delete both models. Some
 * edit the saved text between the two calls to imitate unknown classes and damaged files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_builder.hpp"
#include "platform/base/memory.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/persistence.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology_query.hpp"

// A restorable attribute with a pointer, and a flag that only files of save
// version 50000 and later hold. It is not deep-copyable.
class VERSIONED_ATTRIB : public ATTRIB {
    ENTITY_FUNCTIONS(VERSIONED_ATTRIB)
    ENTITY_PERSISTENCE_FUNCTIONS(VERSIONED_ATTRIB)
  public:
    explicit VERSIONED_ATTRIB(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    // VERSIONED_CHILD inherits this answer, so a deep copy of decorated_block() has to drop the
    // attribute on the body as well as those on the face.
    int is_deepcopyable() const override { return 0; }
    int flag = -1;  // -1: not in the file
    ENTITY* ref = nullptr;
};

// Its subclass registers before it does: the heads allow any order.
class VERSIONED_CHILD : public VERSIONED_ATTRIB {
    ENTITY_FUNCTIONS(VERSIONED_CHILD)
    ENTITY_PERSISTENCE_FUNCTIONS(VERSIONED_CHILD)
  public:
    explicit VERSIONED_CHILD(ENTITY* owner = nullptr) : VERSIONED_ATTRIB(owner) {}
    double extra = 0.0;
};

// An attribute that is never saved.
class SCRATCH_ATTRIB : public ATTRIB {
    ENTITY_FUNCTIONS(SCRATCH_ATTRIB)
    ENTITY_PERSISTENCE_FUNCTIONS(SCRATCH_ATTRIB)
  public:
    explicit SCRATCH_ATTRIB(ENTITY* owner = nullptr) : ATTRIB(owner) {}
    // Saving must step over such an attribute and join its neighbours in the chain.
    int savable() const override { return 0; }
};

namespace {
// These start from constants, so they hold 0 before any constructor in this file runs, and a
// number handed out while the registrations are built is not overwritten afterwards.
int VERSIONED_ATTRIB_TYPE = 0;
int VERSIONED_CHILD_TYPE = 0;
int SCRATCH_ATTRIB_TYPE = 0;
// Heads under which subclasses register. A registration names its parent's head first and its own
// head last.
restore_subclasses VERSIONED_ATTRIB_subclasses;
restore_subclasses VERSIONED_CHILD_subclasses;
restore_subclasses BLANK_NAME_subclasses;

// Uses the parent's head before parent_second has tied that head to ATTRIB. The objects of one
// file are built in order of definition, so this order is certain.
const restore_def child_first(VERSIONED_ATTRIB_subclasses, "versioned child", &VERSIONED_CHILD_TYPE,
                              restore_default<VERSIONED_CHILD>, VERSIONED_CHILD_subclasses);
const restore_def parent_second(ATTRIB_subclasses, "versioned_attrib", &VERSIONED_ATTRIB_TYPE,
                                restore_default<VERSIONED_ATTRIB>, VERSIONED_ATTRIB_subclasses);
// A second registration under the same name and place: the first one wins.
const restore_def duplicate(VERSIONED_ATTRIB_subclasses, "versioned child", nullptr,
                            restore_default<VERSIONED_ATTRIB>, BLANK_NAME_subclasses);
}  // namespace

// The number is the depth of the class below the entity root: attrib is 1, its subclasses 2, their
// subclass 3. It appears after the name in saved text, as in N"versioned_attrib"2, and is the
// level passed to identity(). The names must match the registrations above, or saved records would
// not find their class.
ENTITY_DEFINE(VERSIONED_ATTRIB, ATTRIB, VERSIONED_ATTRIB_TYPE, 2, "versioned_attrib")
ENTITY_DEFINE(VERSIONED_CHILD, VERSIONED_ATTRIB, VERSIONED_CHILD_TYPE, 3, "versioned child")
ENTITY_DEFINE(SCRATCH_ATTRIB, ATTRIB, SCRATCH_ATTRIB_TYPE, 2, "scratch_attrib")

template <class V>
void VERSIONED_ATTRIB::own_fields(V& v) {
    // The order of the visits is the order of the fields in a record. Below version 50000 the flag
    // is not visited, so a restored object keeps its -1. Moving or adding a visit without a
    // version test would change how existing files are read.
    v.link(ref);
    if (v.version() >= 50000) {
        v.value(flag);
    }
}
ENTITY_DEFINE_PERSISTENCE(VERSIONED_ATTRIB, ATTRIB, 2)

template <class V>
void SCRATCH_ATTRIB::own_fields(V&) {}
ENTITY_DEFINE_PERSISTENCE(SCRATCH_ATTRIB, ATTRIB, 2)

template <class V>
void VERSIONED_CHILD::own_fields(V& v) {
    // Names just the field this class adds; ref and flag belong to the parent class given in the
    // macro below.
    v.value(extra);
}
ENTITY_DEFINE_PERSISTENCE(VERSIONED_CHILD, VERSIONED_ATTRIB, 3)

namespace {

using namespace kernel_test;

// Entities reachable from the roots, by the same closure the copy uses.
ENTITY_LIST closure_of(const ENTITY_LIST& roots) {
    ENTITY_LIST all;
    all.add(roots);
    // The list grows while it is walked, so count() must be read afresh on each turn. As a list
    // keeps an entity once, links that lead back to one already listed add nothing, and the loop
    // ends.
    for (int i = 0; i < all.count(); ++i) {
        if (const ENTITY* e = all[i]) {
            e->copy_scan(all, SCAN_COPY);
        }
    }
    return all;
}

void delete_all(const ENTITY_LIST& roots) {
    // The models are gone afterwards, so the pointers still held in roots must not be followed.
    roots.init();
    while (ENTITY* r = roots.next()) {
        delete_model(r);
    }
}

// A block with attributes of every kind and tolerant topology.
BODY* decorated_block() {
    BODY* body = make_block();
    FACE* face = body->lump()->shell()->face();
    auto* a = new VERSIONED_ATTRIB(face);
    a->flag = 1;
    // A link from an attribute to another face, so saving and copying must translate a pointer
    // that is not part of the owner chain.
    a->ref = face->next();
    auto* c = new VERSIONED_CHILD(body);
    c->flag = 0;
    c->extra = 0.1;
    new SCRATCH_ATTRIB(face);  // between a and the next savable one
    // Keeps the default flag -1 and a null ref, so these values also go through the round trip.
    new VERSIONED_ATTRIB(face);
    COEDGE* coedge = face->loop()->start();
    TEDGE* tedge = nullptr;
    // Must come before the vertex is replaced, since the vertex is taken from the new edge. The
    // old edge has been replaced and is not used again.
    replace_edge_with_tedge(coedge->edge(), 1, 0, tedge, QOR::optional<double>(), 0, -1.0, 0, 1,
                            -1.0);
    tedge->set_tolerance(0.001);
    TVERTEX* tvertex = nullptr;
    replace_vertex_with_tvertex(tedge->start(), tvertex);
    return body;
}

struct fixture_case {
    const char* name;
    // Builds a new body on each call; the caller has to delete it.
    std::function<BODY*()> make;
};

const std::vector<fixture_case> fixtures = {
    {"block", [] { return make_block(2.0, 1.0, 0.5); }},
    {"loose box", [] { return make_loose_box(); }},
    {"open block", [] { return make_open_block(); }},
    {"two squares", [] { return make_two_squares_body(); }},
    {"wire", [] { return make_wire_body(); }},
    {"decorated block", decorated_block},
};

TEST(SaveRestore, RoundTripGivesIdenticalSavesAndModels) {
    for (const fixture_case& f : fixtures) {
        SCOPED_TRACE(f.name);
        BODY* body = f.make();
        const std::string first = save_entities(one(body));
        const ENTITY_LIST restored = restore_entities(first);
        ASSERT_EQ(restored.count(), 1);
        EXPECT_TRUE(is_BODY(restored[0]));
        // Equal text means that the numbers, the links and the order of the records all survived,
        // without comparing the two models field by field.
        EXPECT_EQ(save_entities(restored), first);
        EXPECT_EQ(dump_model(restored[0]).size() > 0, true);
        delete_all(restored);
        delete_model(body);
    }
}

TEST(SaveRestore, UnsavableAttributesAreLeftOutOfTheChain) {
    BODY* body = decorated_block();
    const ENTITY_LIST restored = restore_entities(save_entities(one(body)));
    // The counterpart of the face that decorated_block() gave two versioned attributes with a
    // scratch one between them.
    FACE* face = static_cast<BODY*>(restored[0])->lump()->shell()->face();
    int versioned = 0;
    for (ATTRIB* a = face->attrib(); a != nullptr; a = a->next()) {
        EXPECT_NE(a->identity(2), SCRATCH_ATTRIB_TYPE);
        versioned += a->identity(2) == VERSIONED_ATTRIB_TYPE ? 1 : 0;
        // Leaving out the middle attribute must not break the backward link of the one after it.
        if (a->next() != nullptr) {
            EXPECT_EQ(a->next()->previous(), a);
        }
    }
    EXPECT_EQ(versioned, 2);
    delete_all(restored);
    delete_model(body);
}

TEST(SaveRestore, FieldsAddedByAVersionAreReadOnlyFromThatVersion) {
    struct row {
        int version;
        int expected_flag;
    };
    // The versions just below and exactly at the limit, and the latest. The saved object has flag
    // 1 each time, so -1 can only mean that the field was not in the file.
    for (const row r : {row{49999, -1}, row{50000, 1}, row{bv::latest, 1}}) {
        SCOPED_TRACE(r.version);
        BODY* body = make_block();
        auto* a = new VERSIONED_ATTRIB(body);
        a->flag = 1;
        std::string text;
        {
            // Ends before the restore, which must therefore take the version from the text and not
            // from the current setting.
            scoped_save_version older(r.version);
            text = save_entities(one(body));
        }
        const ENTITY_LIST restored = restore_entities(text);
        auto* back =
            static_cast<VERSIONED_ATTRIB*>(find_leaf_attrib(restored[0], VERSIONED_ATTRIB_TYPE));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->flag, r.expected_flag);
        delete_all(restored);
        delete_model(body);
    }
}

TEST(SaveRestore, RegistryTakesAnyOrderDuplicatesAndBlanks) {
    // Starts at -1 so that a 0 shows the lookup really set it.
    int unmatched = -1;
    // The names run from the leaf class up to the base. The answer is the deepest registered
    // class, and unmatched receives how many leading names were passed over.
    const restore_def* d = find_restore_def(
        {{"versioned child", 3}, {"versioned_attrib", 2}, {"attrib", 1}}, unmatched);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(d, &child_first);  // the first of the two registrations
    EXPECT_EQ(d->level(), 3);
    EXPECT_NE(VERSIONED_CHILD_TYPE, VERSIONED_ATTRIB_TYPE);
    // With an underscore in place of the blank the leaf is not registered: one name is passed over
    // and the lookup answers the parent.
    EXPECT_EQ(find_restore_def({{"versioned_child", 3}, {"versioned_attrib", 2}, {"attrib", 1}},
                               unmatched),
              &parent_second);
    EXPECT_EQ(unmatched, 1);
}

TEST(SaveRestore, UnknownClassIsRestoredAsItsDeepestKnownAncestor) {
    BODY* body = make_block();
    new VERSIONED_ATTRIB(body);
    std::string text = save_entities(one(body));
    // Make the attribute's record one of a class nobody registered, with a
    // field of its own at the end.
    const std::string leaf = "N\"versioned_attrib\"2";
    const auto at = text.find(leaf);
    ASSERT_NE(at, std::string::npos);
    // A record is one line: its index, its length and its content. The content starts at the leaf
    // name, so the line start is searched for backwards.
    const auto line_start = text.rfind('\n', at) + 1;
    const auto line_end = text.find('\n', at);
    std::string record = text.substr(at, line_end - at);
    // Adds a class name in front and two fields at the end. This makes the content 18 + 13 = 31
    // characters longer.
    record = "N\"future_attrib\"3 " + record + " I42 S\"later\"";
    const std::string index = text.substr(line_start, text.find(' ', line_start) - line_start);
    // The index must stay, as other records refer to it, but the length has to be worked out again
    // for the longer content.
    text.replace(line_start, line_end - line_start,
                 index + " " + std::to_string(record.size()) + " " + record);
    const ENTITY_LIST restored = restore_entities(text);
    ATTRIB* a = find_leaf_attrib(restored[0], VERSIONED_ATTRIB_TYPE);
    ASSERT_NE(a, nullptr);
    // The owner link sits among the base fields, so it comes out right only if the reader passed
    // over the unknown name and still started those fields at the proper place.
    EXPECT_EQ(a->owner(), restored[0]);
    delete_all(restored);
    delete_model(body);
}

TEST(SaveRestore, DamagedInputIsRefusedAndLeavesNothingBehind) {
    BODY* body = decorated_block();
    const std::string good = save_entities(one(body));
    delete_model(body);
    // If the pattern is missing, the text would come back undamaged and the case would test
    // nothing, so that is reported as a failure.
    const auto replace_first = [&](const std::string& what, const std::string& with) {
        std::string t = good;
        const auto at = t.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? t : t.replace(at, what.size(), with);
    };
    struct damaged {
        const char* name;
        std::string text;
    };
    // The lump patterns end in P, so the digits of the original index stay behind the replacement:
    // a P5 would become P99995 in the range case and I5 in the integer case. The huge count
    // replaces the whole first line and keeps the rest.
    std::vector<damaged> cases = {
        {"empty", ""},
        {"not a model", "hello world\n"},
        {"huge count",
         "VZM 1 " + std::to_string(bv::latest) + " 99999999999" + good.substr(good.find('\n'))},
        {"missing end", good.substr(0, good.rfind("end"))},
        {"unknown class", replace_first("N\"lump\"1", "N\"lumpy\"1")},
        {"wrong kind of index", replace_first("N\"lump\"1 P-1 I0 P", "N\"lump\"1 P-1 I0 P3 P")},
        {"index out of range", replace_first("N\"lump\"1 P-1 I0 P", "N\"lump\"1 P-1 I0 P9999")},
        {"integer where a pointer belongs",
         replace_first("N\"lump\"1 P-1 I0 P", "N\"lump\"1 P-1 I0 I")},
        {"unterminated text", replace_first("N\"body\"", "N\"body")},
    };
    // Truncation inside each kind of record.
    for (const char* kind : {"\"body\"", "\"lump\"", "\"face\"", "\"coedge\"", "\"tedge\"",
                             "\"vertex\"", "\"point\"", "\"versioned_attrib\""}) {
        const auto at = good.find(kind);
        ASSERT_NE(at, std::string::npos) << kind;
        // Keeps the quoted name and two more characters, so for a lump the text ends right after
        // the level 1 and its blank, before the first field.
        cases.push_back({kind, good.substr(0, at + std::string(kind).size() + 2)});
    }
    for (const damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken after the trace message and the damaged text exist, so that their memory does not
        // count as a leak.
        const std::int64_t blocks_before = get_memory_counters().live_blocks;
        try {
            restore_entities(c.text);
            ADD_FAILURE() << "restored damaged text";
        } catch (const obri_exception& e) {
            EXPECT_FALSE(e.info() == nullptr || e.info()->message().empty());
        }
        // Checked after the handler has ended, when the exception and whatever it owned are gone
        // too.
        EXPECT_EQ(get_memory_counters().live_blocks, blocks_before);
    }
}

// A saved use count is not trusted: uses are counted from the restored
// model, so a count damaged to 0 (or inflated by a user left out of the
// save) cannot free geometry that a face still uses, nor keep it for ever.
TEST(SaveRestore, UsesAreCountedFromTheRestoredModel) {
    // One count too low and one too high. Both have two characters, like the I1 they replace, so
    // the record's stored length stays true.
    for (const char* damaged : {"I0", "I7"}) {
        SCOPED_TRACE(damaged);
        BODY* body = make_block_with_geometry();
        std::string text = save_entities(one(body));
        const std::string plane = "N\"plane\"2 N\"surface\"1 P-1 I1";
        const std::size_t at = text.find(plane);
        ASSERT_NE(at, std::string::npos) << text;
        // The pattern ends in I1, the use count, so its last two characters are the ones replaced.
        // Only the first plane in the text is damaged.
        text.replace(at + plane.size() - 2, 2, damaged);
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        ENTITY_LIST faces;
        get_faces(restored[0], faces);
        for (int i = 0; i < faces.count(); ++i) {
            // Every face of this block has a plane of its own, hence one use for each, whatever
            // the text claimed.
            EXPECT_EQ(static_cast<FACE*>(faces[i])->geometry()->use_count(), 1);
        }
        EXPECT_EQ(save_entities(restored), save_entities(one(body)));
        delete_all(restored);
        delete_model(body);
    }
}

// An attribute on geometry refers to its owner, which is not a use: the
// restored plane keeps the one use of its face, and the save comes back.
TEST(SaveRestore, AttributeOnGeometryTakesNoUseOfIt) {
    BODY* body = make_block_with_geometry();
    ENTITY_LIST faces;
    get_faces(body, faces);
    new VERSIONED_ATTRIB(static_cast<FACE*>(faces[0])->geometry());
    // Compared with a second save below, which would differ if the attribute's owner link had
    // raised the plane's use count.
    const std::string text = save_entities(one(body));
    const ENTITY_LIST restored = restore_entities(text);
    ENTITY_LIST restored_faces;
    get_faces(restored[0], restored_faces);
    EXPECT_EQ(static_cast<FACE*>(restored_faces[0])->geometry()->use_count(), 1);
    EXPECT_EQ(save_entities(restored), text);
    delete_all(restored);
    delete_model(body);
}

TEST(Copy, CopiesReferToOneAnotherWithBalancedUses) {
    BODY* body = decorated_block();
    // Gathered in the same way as the closure of the copies, so entry i of one list can be
    // compared with entry i of the other.
    const ENTITY_LIST originals = closure_of(one(body));
    pointer_map map;
    const ENTITY_LIST copies = copy_entities(one(body), false, &map);
    ASSERT_EQ(copies.count(), 1);
    const ENTITY_LIST copied = closure_of(copies);
    EXPECT_EQ(copied.count(), originals.count());
    for (int i = 0; i < copied.count(); ++i) {
        // The closure starts at the copies, so finding an original here would mean that some
        // copied link still points into the source model.
        EXPECT_FALSE(originals.contains(copied[i])) << copied[i]->type_name();
        EXPECT_EQ(copied[i]->use_count(), originals[i]->use_count());
    }
    EXPECT_EQ(dump_model(copies[0]), dump_model(body));
    // The map leads from an original to its copy.
    EXPECT_EQ(map.find(body), copies[0]);
    delete_all(copies);
    delete_model(body);
}

TEST(Copy, DeepCopyLeavesOutWhatIsNotDeepCopyable) {
    BODY* body = decorated_block();
    ENTITY* copy = copy_entity(body, true);
    const ENTITY_LIST copied = closure_of(one(copy));
    for (int i = 0; i < copied.count(); ++i) {
        // Level 2 is the level of VERSIONED_ATTRIB, the number it was defined with. Walking the
        // closure covers attributes on faces as well as on the body.
        EXPECT_NE(copied[i]->identity(2), VERSIONED_ATTRIB_TYPE);
    }
    delete_model(copy);
    delete_model(body);
}

}  // namespace
