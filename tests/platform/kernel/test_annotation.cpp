/*
 * Tests progenitor attributes, entity tags and the active annotation manager. A manager that
 * records what it is told is checked against attributes being made, lost and restored by failing
 * frames. Tags are followed past the deletion of their entity, and the active manager past the end
 * of its own lifetime.
 */
#include <gtest/gtest.h>

#include "model_builder.hpp"
#include "platform/kernel/annotation.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace {

using namespace kernel_test;

// A manager that keeps the progenitor attributes it is told about.
class listing_manager : public AnnoManager {
  public:
    // The list takes non-const pointers, so the const is cast away to store the attribute; removal
    // accepts it as it is.
    void add_progenitor(const ENTITY* a) override { known.add(const_cast<ENTITY*>(a)); }
    void remove_progenitor(const ENTITY* a) override { known.remove(a); }
    ENTITY_LIST known;
};

TEST(Annotation, ManagerListsFollowCreationLossAndRollBack) {
    listing_manager manager;
    BODY* body = make_block();
    FACE* face = body->lump()->shell()->face();
    PROGENITOR_ATTRIB* kept = nullptr;
    // This frame succeeds, so the attribute stays and serves the later steps as the one that
    // existed before a failing frame.
    api_frame(bb_type::api, [&] { kept = new PROGENITOR_ATTRIB(face, &manager); });
    EXPECT_TRUE(manager.known.contains(kept));
    EXPECT_TRUE(is_PROGENITOR_ATTRIB(kept));
    EXPECT_EQ(kept->identity(2), ANNOTATION_ATTRIB_TYPE);

    // A failed frame takes a new attribute out again, and the manager with it.
    PROGENITOR_ATTRIB* undone = nullptr;
    const outcome failed = api_frame(bb_type::api, [&](outcome& result) {
        undone = new PROGENITOR_ATTRIB(face->next(), &manager);
        EXPECT_TRUE(manager.known.contains(undone));
        result = kernel_api_failure();
    });
    EXPECT_FALSE(failed.ok());
    // After the roll-back the pointer serves only as a key for the lookup; the attribute it named
    // was made in the failed frame and must not be dereferenced.
    EXPECT_FALSE(manager.known.contains(undone));

    // A loss undone by a failed frame brings the attribute back to the manager.
    api_frame(bb_type::api, [&](outcome& result) {
        kept->lose();
        EXPECT_FALSE(manager.known.contains(kept));
        result = kernel_api_failure();
    });
    EXPECT_TRUE(manager.known.contains(kept));
    // The restored attribute must be back on the face as well as in the manager's list.
    EXPECT_EQ(face->attrib(), kept);
    delete_model(body);
}

TEST(Annotation, TagsStandForTheirEntityWhileItExists) {
    BODY* body = make_block();
    FACE* face = body->lump()->shell()->face();
    ATTRIB_TAG* tag = copy_ATTRIB_TAG(face);
    ATTRIB_TAG* again = tag->copy();
    EXPECT_EQ(tag->origin(), face);
    EXPECT_EQ(again->origin(), face);
    EXPECT_NE(again, tag);
    // Tags are not part of the model: they outlive the body, and their origin turns null instead
    // of dangling. The test therefore has to lose both tags itself.
    delete_model(body);
    EXPECT_EQ(tag->origin(), nullptr);
    tag->lose();
    again->lose();
}

TEST(Annotation, ActiveManagerTypesAndConversion) {
    // Two calls in a row give consecutive numbers, and new types are numbered above the built-in
    // manager type.
    const int first = next_annotation_type();
    EXPECT_EQ(next_annotation_type(), first + 1);
    EXPECT_GT(first, ANNO_MANAGER_TYPE);
    EXPECT_EQ(get_active_anno_manager(), nullptr);
    {
        // The inner block ends the manager's life while it is still the active one, which the
        // check after the block depends on.
        listing_manager manager;
        set_active_anno_manager(&manager);
        EXPECT_EQ(get_active_anno_manager(), &manager);
        EXPECT_EQ(manager.identity(1), ANNO_MANAGER_TYPE);
        // This class adds no level of its own, so asking for the identity one level further down
        // gives -1.
        EXPECT_EQ(manager.identity(2), -1);
    }
    // A manager that goes away is no longer the active one.
    EXPECT_EQ(get_active_anno_manager(), nullptr);
    EXPECT_FALSE(AnnoManagerConvertHandler::under_converting());
    const Progenitor record(Progenitor::e_prog_flag_null, 0, ENTITY_LIST());
    EXPECT_EQ(record.flag(), 0u);
    EXPECT_STREQ(record.type_name(), "progenitor");
}

}  // namespace
