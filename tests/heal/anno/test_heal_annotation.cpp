/*
 * Checks the marks that tell which entities a healed entity came from, and the manager that makes
 * and lists them. A call to annotate goes to the active manager, or to a heal manager wrapped by a
 * running conversion, and hangs a mark with one tag per progenitor on the entity; queries go back
 * from the mark through its tags to their origins. The active manager and the conversion handler
 * are global state, so the fixture sets the one and clears both around each test. Marks are then
 * sent through edge splits, copies, failed frames and the end of their manager.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "heal/veviruza/anno/heal_anno_manager.hpp"
#include "heal/veviruza/anno/heal_progenitor.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_split.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Several tests call this twice and compare the pointers, so they rely on the topology queries
// listing an unchanged body in the same order each time. A kind other than face or edge is
// answered from the vertices.
ENTITY* nth(ENTITY* body, int kind, int n) {
    ENTITY_LIST list;
    switch (kind) {
        case FACE_TYPE:
            get_faces(body, list);
            break;
        case EDGE_TYPE:
            get_edges(body, list);
            break;
        default:
            get_vertices(body, list);
            break;
    }
    return list[n];
}

// Makes the heal manager the active one for a test, and takes every mark
// out again before the manager goes.
class HealAnnotation : public ::testing::Test {
  protected:
    void SetUp() override { set_active_anno_manager(&manager); }
    // Runs before the fixture's member manager is destroyed, so the global pointers do not outlive
    // it. The conversion handler is reset as well, because an ASSERT can leave a test before its
    // own reset.
    void TearDown() override {
        set_active_anno_manager(nullptr);
        AnnoManagerConvertHandler::set_for_test(false, nullptr);
    }
    HealAnnoManager manager;
};

// Gives null when the entity has no mark, which the tests use to show that nothing was attached.
HEAL_PROGENITOR_ATTRIB* mark_of(const ENTITY* e) {
    return static_cast<HEAL_PROGENITOR_ATTRIB*>(find_leaf_attrib(e, HEAL_PROGENITOR_ATTRIB_TYPE));
}

// The entities the tags of an entity's mark stand for, read through the
// record the manager hands out (and deletes here, as its owner).
std::vector<ENTITY*> progenitors_of(HealAnnoManager& manager, const ENTITY* e) {
    VOID_LIST records;
    manager.get_progenitors(e, records);
    // An empty cache after the query shows that the manager has let go of the record, so the
    // unique_ptr below is its only owner.
    EXPECT_EQ(manager.cached_progenitor(), nullptr);
    std::vector<ENTITY*> origins;
    records.init();
    while (void* p = records.next()) {
        std::unique_ptr<HealProgenitor> record(static_cast<HealProgenitor*>(p));
        EXPECT_STREQ(record->type_name(), "heal_progenitor");
        ENTITY_LIST tags;
        record->get_heal_progenitors(tags);
        EXPECT_EQ(record->get_progenitors_count(), tags.iteration_count());
        for (int at = 0; ENTITY* tag = tags.next_from(at); ++at) {
            origins.push_back(static_cast<ATTRIB_TAG*>(tag)->origin());
        }
    }
    return origins;
}

TEST_F(HealAnnotation, AnnotateMarksOnceAndNeedsProgenitors) {
    BODY* source = make_block();
    BODY* result = make_block();
    ENTITY* face = nth(result, FACE_TYPE, 0);
    EXPECT_EQ(HealAnnoManager::on(), 1);
    // Levels count up from the base class: 1 is the plain manager, 2 the heal manager, and 3 lies
    // beyond the chain and gives -1.
    EXPECT_EQ(manager.identity(2), heal_anno_manager_type());
    EXPECT_EQ(manager.identity(1), ANNO_MANAGER_TYPE);
    EXPECT_EQ(manager.identity(3), -1);
    EXPECT_GT(heal_anno_manager_type(), ANNO_MANAGER_TYPE);
    // The kinds are bits of a mask, and 15 is 1+2+4+8, four kinds in all. The later queries show 4
    // to be edges and 5 to be faces and edges.
    EXPECT_EQ(manager.get_support_entity_types(), 15u);

    ENTITY_LIST both;
    both.add(nth(source, FACE_TYPE, 0));
    both.add(nth(source, FACE_TYPE, 1));
    EXPECT_EQ(HealAnnoManager::annotate(both, face), 1);
    HEAL_PROGENITOR_ATTRIB* mark = mark_of(face);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(is_HEAL_PROGENITOR_ATTRIB(mark));
    EXPECT_TRUE(is_PROGENITOR_ATTRIB(mark));
    EXPECT_STREQ(mark->type_name(), "heal_progenitor_attrib");
    EXPECT_EQ(progenitors_of(manager, face),
              (std::vector<ENTITY*>{nth(source, FACE_TYPE, 0), nth(source, FACE_TYPE, 1)}));

    // Already marked: the old mark stays as it was.
    EXPECT_EQ(HealAnnoManager::annotate(nth(source, FACE_TYPE, 5), face), 1);
    // The answer 1 means that a heal manager took the call, not that a mark was added: the same
    // mark is there with its two tags, and the third face was not appended.
    EXPECT_EQ(mark_of(face), mark);
    EXPECT_EQ(mark->tags().iteration_count(), 2);

    // No progenitor: answered, nothing attached.
    ENTITY_LIST none;
    ENTITY* other = nth(result, FACE_TYPE, 1);
    // An empty list still gets the answer 1 but leaves the entity unmarked, while a null entity
    // gets 0.
    EXPECT_EQ(HealAnnoManager::annotate(none, other), 1);
    EXPECT_EQ(mark_of(other), nullptr);
    EXPECT_EQ(HealAnnoManager::annotate(none, nullptr), 0);
    EXPECT_TRUE(progenitors_of(manager, other).empty());

    // Marks are not saved: the model saves as if it had none.
    BODY* clean = make_block();
    // The marked block must save to the same text as a block that was never marked, so neither
    // marks nor tags may reach the file.
    EXPECT_EQ(save_entities(one(result)), save_entities(one(clean)));
    delete_model(clean);
    delete_model(result);
    delete_model(source);
}

TEST_F(HealAnnotation, AnotherActiveManagerAnswersZeroUnlessItWrapsAHealManager) {
    // A plain manager, not a heal one, so being active is not enough for it to take marks.
    AnnoManager other;
    set_active_anno_manager(&other);
    BODY* body = make_block();
    ENTITY* face = nth(body, FACE_TYPE, 0);
    EXPECT_EQ(HealAnnoManager::on(), 0);
    EXPECT_EQ(HealAnnoManager::annotate(nth(body, FACE_TYPE, 1), face), 0);
    EXPECT_EQ(mark_of(face), nullptr);

    // During a conversion the wrapped heal manager takes the marks.
    AnnoManagerConvertHandler::set_for_test(true, &manager);
    EXPECT_EQ(HealAnnoManager::annotate(nth(body, FACE_TYPE, 1), face), 1);
    ASSERT_NE(mark_of(face), nullptr);
    // The mark belongs to the wrapped manager although the other one is still the active one.
    EXPECT_EQ(mark_of(face)->manager(), &manager);
    // Wrapping a manager that is not a heal manager changes nothing, and the answer is 0 again.
    AnnoManagerConvertHandler::set_for_test(true, &other);
    EXPECT_EQ(HealAnnoManager::annotate(nth(body, FACE_TYPE, 1), nth(body, FACE_TYPE, 2)), 0);
    AnnoManagerConvertHandler::set_for_test(false, nullptr);

    // The local manager dies at the end of this test, so the global pointer is cleared while it is
    // still valid; this also covers the case of no active manager.
    set_active_anno_manager(nullptr);
    EXPECT_EQ(HealAnnoManager::annotate(nth(body, FACE_TYPE, 1), nth(body, FACE_TYPE, 3)), 0);
    EXPECT_EQ(HealAnnoManager::on(), 0);
    delete_model(body);
}

TEST_F(HealAnnotation, ManagerListsOwnersByKind) {
    BODY* body = make_block();
    BODY* wire = make_wire_body();
    ENTITY* face = nth(body, FACE_TYPE, 0);
    ENTITY* edge = nth(body, EDGE_TYPE, 0);
    ENTITY* vertex = nth(wire, VERTEX_TYPE, 0);
    ENTITY* loop = static_cast<FACE*>(face)->loop();
    ENTITY* coedge = static_cast<EDGE*>(edge)->coedge();
    // The entities are marked in a mixed order on purpose, with the edge before the face, so that
    // the order of the listing below cannot come from the order of marking.
    for (ENTITY* e : {vertex, coedge, edge, face, loop}) {
        EXPECT_EQ(HealAnnoManager::annotate(nth(body, FACE_TYPE, 5), e), 1);
    }
    ENTITY_LIST faces_and_edges;
    // The mask 5 is 1+4, faces and edges. The face comes first although it was marked later, so
    // the listing goes by kind.
    manager.get_annotated_entities(5, faces_and_edges);
    ASSERT_EQ(faces_and_edges.iteration_count(), 2);
    EXPECT_EQ(faces_and_edges[0], face);
    EXPECT_EQ(faces_and_edges[1], edge);
    ENTITY_LIST all;
    // Five entities carry marks but only four are listed, because a loop can be marked without
    // being one of the supported kinds.
    manager.get_annotated_entities(15, all);
    EXPECT_EQ(all.iteration_count(), 4);
    EXPECT_TRUE(all.contains(vertex) && all.contains(coedge));
    EXPECT_FALSE(all.contains(loop));

    // Reset loses every mark the manager knows; the loop's is not one of them.
    EXPECT_TRUE(manager.reset_annotation().ok());
    ENTITY_LIST after;
    manager.get_annotated_entities(15, after);
    EXPECT_EQ(after.iteration_count(), 0);
    for (ENTITY* e : {vertex, coedge, edge, face}) {
        EXPECT_EQ(mark_of(e), nullptr);
    }
    // The loop's mark stays until its body is deleted.
    EXPECT_NE(mark_of(loop), nullptr);
    delete_model(wire);
    delete_model(body);
}

// The marks follow an edge split and a copy of the body, and a failed frame
// takes back the marks it made, from the model and from the manager.
TEST_F(HealAnnotation, MarksFollowSplitsCopiesAndRollBack) {
    BODY* source = make_block();
    BODY* body = make_block_with_geometry();
    auto* edge = static_cast<EDGE*>(nth(body, EDGE_TYPE, 0));
    ENTITY* progenitor = nth(source, EDGE_TYPE, 3);
    EXPECT_EQ(HealAnnoManager::annotate(progenitor, edge), 1);

    const QOR::interval range = edge->param_range();
    // The split needs a parameter and a point that agree. On a straight edge the middle of the
    // range and the middle between the ends are the same place: ends at (0,0,0) and (1,0,0) give
    // (0.5,0,0).
    const double mid = 0.5 * (range.low() + range.high());
    const QOR::position at =
        edge->start()->geometry()->coords() +
        0.5 * (edge->end()->geometry()->coords() - edge->start()->geometry()->coords());
    EDGE* piece = split_edge_at_vertex(edge, new VERTEX(new APOINT(at)), mid);
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(mark_of(piece), nullptr);
    // The new piece gets a mark and tags of its own, and both tags lead to the same progenitor.
    EXPECT_NE(mark_of(piece), mark_of(edge));
    EXPECT_EQ(progenitors_of(manager, piece), std::vector<ENTITY*>{progenitor});
    EXPECT_NE(mark_of(piece)->tags()[0], mark_of(edge)->tags()[0]);
    ENTITY_LIST edges;
    manager.get_annotated_entities(4, edges);
    EXPECT_EQ(edges.iteration_count(), 2);

    pointer_map map;
    // The map leads from each original entity to its copy, which is how the copied edge is found
    // below.
    ENTITY* copy = copy_entities(one(body), false, &map)[0];
    ENTITY* edge_copy = map.find(edge);
    ASSERT_NE(edge_copy, nullptr);
    ASSERT_NE(mark_of(edge_copy), nullptr);
    // The progenitor lies in the source body, which was not copied, so the copied mark still names
    // the original edge.
    EXPECT_EQ(progenitors_of(manager, edge_copy), std::vector<ENTITY*>{progenitor});
    ENTITY_LIST with_copy;
    manager.get_annotated_entities(4, with_copy);
    // Two pieces in the body and two in its copy make 4.
    EXPECT_EQ(with_copy.iteration_count(), 4);
    EXPECT_TRUE(with_copy.contains(edge_copy));
    // The copy goes before the next count, which then expects only the two pieces of the original
    // body.
    delete_model(copy);

    ENTITY* face = nth(body, FACE_TYPE, 0);
    // The frame makes one change of each sort, a new mark on the face and a lost one on the edge,
    // and then reports failure, so both have to be undone.
    const outcome failed = api_frame(bb_type::api, [&](outcome& out) {
        EXPECT_EQ(HealAnnoManager::annotate(progenitor, face), 1);
        mark_of(edge)->lose();
        out = kernel_api_failure();
    });
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(mark_of(face), nullptr);
    ASSERT_NE(mark_of(edge), nullptr);
    EXPECT_EQ(progenitors_of(manager, edge), std::vector<ENTITY*>{progenitor});
    ENTITY_LIST after;
    manager.get_annotated_entities(15, after);
    // The mask covers faces too, so a count of 2 shows that the manager has also forgotten the
    // face's mark.
    EXPECT_EQ(after.iteration_count(), 2);
    EXPECT_TRUE(after.contains(edge) && after.contains(piece));

    // A failed reset leaves every mark in place.
    const outcome failed_reset = api_frame(bb_type::api, [&](outcome& out) {
        EXPECT_TRUE(manager.reset_annotation().ok());
        // Seeing the mark gone inside the frame proves that the reset took effect, so its presence
        // afterwards comes from the rollback.
        EXPECT_EQ(mark_of(edge), nullptr);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(failed_reset.ok());
    EXPECT_NE(mark_of(edge), nullptr);
    EXPECT_NE(mark_of(piece), nullptr);
    delete_model(body);
    delete_model(source);
}

TEST_F(HealAnnotation, MarkGivesFreshTagsAndPrintsItsFlag) {
    BODY* body = make_block();
    ENTITY* face = nth(body, FACE_TYPE, 0);
    HealAnnoManager::annotate(nth(body, FACE_TYPE, 1), face);
    HEAL_PROGENITOR_ATTRIB* mark = mark_of(face);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->savable(), 0);
    // Although this answers 0, a copy made with copy_entities does carry marks, as the test above
    // shows.
    EXPECT_EQ(mark->is_deepcopyable(), 0);
    ENTITY_LIST fresh;
    mark->get_progenitors(fresh);
    ASSERT_EQ(fresh.iteration_count(), 1);
    // Each call makes new tags for the caller, who must lose them as done below; the mark keeps
    // its own.
    EXPECT_NE(fresh[0], mark->tags()[0]);
    EXPECT_EQ(static_cast<ATTRIB_TAG*>(fresh[0])->origin(), nth(body, FACE_TYPE, 1));
    fresh[0]->lose();

    std::unique_ptr<Progenitor> record(mark->get_progenitor());
    auto* heal_record = static_cast<HealProgenitor*>(record.get());
    EXPECT_EQ(heal_record->get_progenitor_flag(), 0u);
    // The record, unlike the list above, refers to the mark's own tag, so that tag must not be
    // lost through it. Only the record itself belongs to the caller.
    EXPECT_EQ(heal_record->get_progenitor(), mark->tags()[0]);

    std::FILE* file = std::tmpfile();
    mark->debug_ent(file);
    std::rewind(file);
    // Only the first 4096 bytes of the dump are read, and the string is then cut to what arrived.
    // Text searched for below has to appear within them.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    EXPECT_NE(text.find("Progenitor::e_prog_flag_null"), std::string::npos) << text;
    EXPECT_NE(text.find("Progenitor List"), std::string::npos);
    EXPECT_NE(text.find("attrib_tag"), std::string::npos);
    delete_model(body);
}

// A manager that goes before its marks: the marks stay on their entities,
// still follow splits and copies, and go with the model, telling nobody.
TEST(HealAnnotationLifetime, MarksOutliveTheirManager) {
    BODY* source = make_block();
    BODY* body = make_block_with_geometry();
    auto* edge = static_cast<EDGE*>(nth(body, EDGE_TYPE, 0));
    {
        HealAnnoManager short_lived;
        set_active_anno_manager(&short_lived);
        EXPECT_EQ(HealAnnoManager::annotate(nth(source, EDGE_TYPE, 2), edge), 1);
        EXPECT_NE(mark_of(edge)->live_manager(), nullptr);
    }
    // Nobody cleared the active manager here, so its destructor must have done so.
    EXPECT_EQ(get_active_anno_manager(), nullptr);
    HEAL_PROGENITOR_ATTRIB* mark = mark_of(edge);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->live_manager(), nullptr);

    const QOR::interval range = edge->param_range();
    const QOR::position at =
        edge->start()->geometry()->coords() +
        0.5 * (edge->end()->geometry()->coords() - edge->start()->geometry()->coords());
    EDGE* piece =
        split_edge_at_vertex(edge, new VERTEX(new APOINT(at)), 0.5 * (range.low() + range.high()));
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(mark_of(piece), nullptr);
    // A mark made by a split after the manager's end has no live manager either, and making it
    // must not reach for the old one.
    EXPECT_EQ(mark_of(piece)->live_manager(), nullptr);
    ENTITY* copy = copy_entity(body);
    const outcome failed = api_frame(bb_type::api, [&](outcome& out) {
        mark->lose();
        out = kernel_api_failure();
    });
    EXPECT_FALSE(failed.ok());
    // The rollback brings back the same attribute object, not a new one with equal content, and it
    // does so without a manager to tell.
    EXPECT_EQ(mark_of(edge), mark);
    delete_model(copy);
    delete_model(body);
    delete_model(source);
}

}  // namespace
