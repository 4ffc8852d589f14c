/*
 * Checks the base attributes of healing: an aggregate on the body that holds the run's status, an
 * attribute on a single entity that holds a text log, and the walk from an entity up to its body
 * that connects the two. Status and log are working state, so they are absent from a saved model,
 * but they go along with a copy and return to their old values when a frame fails. Attributes are
 * made with new on their owner and go when the model is deleted, so the tests do not delete them
 * one by one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/at_aggr.hpp"
#include "heal/veviruza/attrib/at_ent.hpp"
#include "heal/veviruza/attrib/at_zm.hpp"
#include "heal/veviruza/attrib/owner_body.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

void delete_all(const ENTITY_LIST& roots) {
    for (int i = 0; i < roots.count(); ++i) {
        delete_model(roots[i]);
    }
}

// The save and restore test calls this on the original and on the restored body, so it relies on
// both listing the same edge first.
EDGE* first_edge(BODY* body) {
    ENTITY_LIST edges;
    get_edges(body, edges);
    return static_cast<EDGE*>(edges[0]);
}

// An attribute without a log and one with an empty log both give an empty vector. The list keeps
// its own cursor, so init is needed before each pass, and the lines are copied so that they can be
// compared after later changes.
std::vector<std::string> log_of(ATTRIB_ZM_ENT* a) {
    std::vector<std::string> lines;
    if (VOID_LIST* log = a->get_log_list()) {
        log->init();
        while (void* text = log->next()) {
            lines.emplace_back(static_cast<const char*>(text));
        }
    }
    return lines;
}

TEST(HealAttribBases, IdentityFollowsTheLevelRule) {
    struct row {
        int level;
        int expected;
    };
    // Level 0 is the object's own type, positive levels count up from ATTRIB at 1, and negative
    // ones count back from the own type. For the aggregate, 2 and -1 therefore both mean
    // ATTRIB_ZM, while 4 is past the end and gives -1.
    const std::vector<row> rows = {{-1, ATTRIB_ZM_TYPE}, {0, ATTRIB_ZM_AGGR_TYPE}, {1, ATTRIB_TYPE},
                                   {2, ATTRIB_ZM_TYPE},  {3, ATTRIB_ZM_AGGR_TYPE}, {4, -1}};
    BODY* body = make_block();
    auto* aggr = new ATTRIB_ZM_AGGR(body);
    for (const row& r : rows) {
        EXPECT_EQ(aggr->identity(r.level), r.expected) << "level " << r.level;
    }
    EXPECT_NE(ATTRIB_ZM_TYPE, ATTRIB_ZM_AGGR_TYPE);
    EXPECT_NE(ATTRIB_ZM_AGGR_TYPE, ATTRIB_ZM_ENT_TYPE);
    auto* ent = new ATTRIB_ZM_ENT(first_edge(body));
    // The base check accepts both derived types, whereas the checks for the two siblings exclude
    // each other.
    EXPECT_TRUE(is_ATTRIB_ZM(aggr) && is_ATTRIB_ZM(ent));
    EXPECT_TRUE(is_ATTRIB_ZM_AGGR(aggr) && !is_ATTRIB_ZM_AGGR(ent));
    EXPECT_TRUE(is_ATTRIB_ZM_ENT(ent) && !is_ATTRIB_ZM_ENT(aggr));
    EXPECT_FALSE(ATTRIB_ZM::is_this(nullptr));
    EXPECT_FALSE(is_ATTRIB_ZM(body));
    EXPECT_STREQ(aggr->type_name(), "aggregate_body_attribute");
    EXPECT_STREQ(ent->type_name(), "individual_entity_attribute");
    EXPECT_EQ(find_leaf_attrib(body, ATTRIB_ZM_AGGR_TYPE), aggr);
    EXPECT_EQ(aggr->is_deepcopyable(), 0);
    EXPECT_EQ(ent->is_deepcopyable(), 0);
    delete_model(body);
}

// Only the chain of names and the kernel attribute's data are saved; at
// every save version a restore gives a new aggregate on the same owner and
// an entity attribute without log.
TEST(HealAttribBases, SaveAndRestoreRoundTripAtEachVersion) {
    for (int version : {40000, 50000, 2140002, bv::latest}) {
        SCOPED_TRACE(version);
        BODY* body = make_block();
        auto* aggr = new ATTRIB_ZM_AGGR(body);
        // A status other than the initial one is set so that MODULE_HEAL_NEW after the restore
        // proves it was not saved. The log line below does the same for the log.
        aggr->set_heal_status(MODULE_HEAL_FIX_RUNNING);
        auto* ent = new ATTRIB_ZM_ENT(first_edge(body));
        ent->append_to_log("not saved");
        new ATTRIB_ZM(body->lump());
        std::string text;
        {
            scoped_save_version older(version);
            text = save_entities(one(body));
        }
        // The number after each name agrees with the levels of the identity test: 3 for the
        // aggregate, 2 for ATTRIB_ZM.
        EXPECT_NE(text.find("\"aggregate_body_attribute\"3"), std::string::npos) << text;
        const std::size_t ent_name = text.find("\"individual_entity_attribute\"3");
        ASSERT_NE(ent_name, std::string::npos);
        EXPECT_LT(ent_name, text.find("\"attrib_ZM\"2", ent_name));
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        auto* body2 = static_cast<BODY*>(restored[0]);
        auto* aggr2 = static_cast<ATTRIB_ZM_AGGR*>(find_leaf_attrib(body2, ATTRIB_ZM_AGGR_TYPE));
        ASSERT_NE(aggr2, nullptr);
        EXPECT_EQ(aggr2->module_state(), MODULE_HEAL_NEW);
        EXPECT_EQ(aggr2->owner(), body2);
        auto* ent2 =
            static_cast<ATTRIB_ZM_ENT*>(find_leaf_attrib(first_edge(body2), ATTRIB_ZM_ENT_TYPE));
        ASSERT_NE(ent2, nullptr);
        EXPECT_EQ(ent2->get_log_list(), nullptr);
        EXPECT_EQ(ent2->get_owner_body(), body2);
        EXPECT_NE(find_leaf_attrib(body2->lump(), ATTRIB_ZM_TYPE), nullptr);
        {
            // The older version applied only inside the first block, so it has to be set again for
            // the second save to give the same text.
            scoped_save_version older(version);
            EXPECT_EQ(save_entities(restored), text);
        }
        delete_model(body);
        delete_all(restored);
    }
}

// A copy of the body (through the kernel's copy driver) carries copies of
// the attributes, whose logs and statuses are their own.
TEST(HealAttribBases, CopiesHoldTheirOwnLogAndTheStatus) {
    BODY* body = make_block();
    auto* aggr = new ATTRIB_ZM_AGGR(body);
    aggr->set_heal_status(MODULE_HEAL_CALCULATE_RUNNING);
    auto* ent = new ATTRIB_ZM_ENT(first_edge(body));
    ent->append_to_log("first");
    // The same line is added twice to show that the log keeps duplicates, also in the copy.
    ent->append_to_log("first");
    pointer_map map;
    ENTITY* body_copy = copy_entities(one(body), false, &map)[0];
    auto* aggr_copy = static_cast<ATTRIB_ZM_AGGR*>(map.find(aggr));
    auto* ent_copy = static_cast<ATTRIB_ZM_ENT*>(map.find(ent));
    ASSERT_NE(aggr_copy, nullptr);
    ASSERT_NE(ent_copy, nullptr);
    EXPECT_EQ(aggr_copy->owner(), body_copy);
    EXPECT_EQ(aggr_copy->module_state(), MODULE_HEAL_CALCULATE_RUNNING);
    EXPECT_EQ(ent_copy->get_owner_body(), body_copy);
    ent_copy->append_to_log("only in the copy");
    EXPECT_EQ(log_of(ent), (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(log_of(ent_copy), (std::vector<std::string>{"first", "first", "only in the copy"}));
    delete_model(body_copy);
    // The original log is read once more after the copy is gone, which would fail if the two
    // shared their strings.
    EXPECT_EQ(log_of(ent), (std::vector<std::string>{"first", "first"}));
    delete_model(body);
}

// Changes go through backup, so a failed frame puts status and log back.
TEST(HealAttribBases, RollBackRestoresStatusAndLog) {
    BODY* body = make_block();
    auto* aggr = new ATTRIB_ZM_AGGR(body);
    auto* ent = new ATTRIB_ZM_ENT(first_edge(body));
    ent->append_to_log("kept");
    // Neither status nor log is part of this text, so they are checked separately below; the text
    // covers the topology and which attributes are attached.
    const std::string before = save_entities(one(body));
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        aggr->set_heal_status(MODULE_HEAL_PHASE_DONE);
        ent->append_to_log("rolled back");
        // An attribute born inside the failing frame has to vanish from the lump, besides the
        // changes to the two existing ones being undone.
        new ATTRIB_ZM_ENT(body->lump());
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(aggr->module_state(), MODULE_HEAL_NEW);
    EXPECT_EQ(log_of(ent), std::vector<std::string>{"kept"});
    EXPECT_EQ(find_leaf_attrib(body->lump(), ATTRIB_ZM_ENT_TYPE), nullptr);
    EXPECT_EQ(save_entities(one(body)), before);
    delete_model(body);
}

TEST(HealAttribBases, BaseAggregatePhasesDoNothing) {
    BODY* body = make_block();
    // This aggregate stands on the stack without an owner, so it shows the base behaviour alone:
    // attaching yields null, no phase adds to the list, and the status stays as it began.
    ATTRIB_ZM_AGGR aggr_on_nothing;
    EXPECT_EQ(aggr_on_nothing.attach_attrib(body), nullptr);
    EXPECT_EQ(aggr_on_nothing.get_attrib(body), nullptr);
    ENTITY_LIST list;
    aggr_on_nothing.entity_list(list);
    aggr_on_nothing.analyze();
    aggr_on_nothing.calculate();
    aggr_on_nothing.fix();
    aggr_on_nothing.cleanup();
    aggr_on_nothing.detach_attrib(body);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(aggr_on_nothing.module_state(), MODULE_HEAL_NEW);
    delete_model(body);
}

TEST(HealOwnerBody, FindsTheBodyFromEveryKindOfEntity) {
    BODY* body = make_block();
    ENTITY_LIST all;
    get_all_topology(body, all);
    for (int i = 0; i < all.count(); ++i) {
        EXPECT_EQ(zm_find_owner_body(all[i]), body) << all[i]->type_name();
    }
    // The walk may also start at an attribute, in which case it goes through the attribute's owner
    // first.
    auto* on_face = new ATTRIB_ZM_ENT(body->lump()->shell()->face());
    EXPECT_EQ(on_face->get_owner_body(), body);
    EXPECT_EQ(zm_find_owner_body(on_face), body);
    delete_model(body);
}

// Tolerant edges and vertices find their body, so a healing run finds its
// aggregate from them.
TEST(HealOwnerBody, TolerantEntitiesFindTheirBody) {
    BODY* body = make_block_with_geometry();
    auto* aggr = new ATTRIB_ZM_AGGR(body);
    EDGE* edge = first_edge(body);
    TEDGE* tedge = nullptr;
    ASSERT_EQ(replace_edge_with_tedge(edge, 1, 0, tedge), 1);
    TVERTEX* tvertex = nullptr;
    // The vertex is reached through the new tolerant edge, since the plain edge has been replaced
    // by then.
    ASSERT_EQ(replace_vertex_with_tvertex(tedge->start(), tvertex), 1);
    EXPECT_EQ(zm_find_owner_body(tedge), body);
    EXPECT_EQ(zm_find_owner_body(tvertex), body);
    // The search goes from the vertex up to the body and looks for the type there, so a type the
    // body does not carry gives null, as in the next check.
    EXPECT_EQ(zm_find_body_aggr_attrib(tvertex, ATTRIB_ZM_AGGR_TYPE), aggr);
    EXPECT_EQ(zm_find_body_aggr_attrib(tedge, ATTRIB_ZM_ENT_TYPE), nullptr);
    delete_model(body);
}

TEST(HealOwnerBody, NullWhenTheWalkEndsWithoutABody) {
    EXPECT_EQ(zm_find_owner_body(nullptr), nullptr);
    EXPECT_EQ(zm_find_body_aggr_attrib(nullptr, ATTRIB_ZM_AGGR_TYPE), nullptr);
    auto* lonely = new VERTEX(new APOINT(0, 0, 0));
    EXPECT_EQ(zm_find_owner_body(lonely), nullptr);
    // The edge joins two vertices but has no coedge, so the walk stops at it. The vertex is asked
    // again because it now leads to an edge, and that must not change the answer.
    auto* loose_edge = new EDGE(lonely, new VERTEX(new APOINT(1, 0, 0)));
    EXPECT_EQ(zm_find_owner_body(loose_edge), nullptr);
    EXPECT_EQ(zm_find_owner_body(lonely), nullptr);
    // The shell is in no lump, so the walk from its face climbs one step further than from the
    // loose edge and still ends without a body.
    SHELL* shell = build_shell({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}, true);
    EXPECT_EQ(zm_find_owner_body(shell->face()), nullptr);
    // Both vertices belong to the edge by now, so they go with it and are not deleted separately.
    delete_model(loose_edge);
    delete_model(shell);
}

}  // namespace
