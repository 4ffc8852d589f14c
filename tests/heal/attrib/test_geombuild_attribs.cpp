// The geometry-building attributes: their state machine, the factory, body
// marking, the geometry accessors and the geometry-building aggregate.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggrstch.hpp"
#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/attrib/fagmbld.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/attrib/simple_gmbld.hpp"
#include "heal/veviruza/attrib/vegmbld.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using namespace kernel_test;

// Checks the attributes that healing hangs on a body and on the entities below it, using small
// solids built in memory. Most tests take one path: zm_attach_healing_attribs puts the aggregates
// on the body, the geometry-building aggregate then hands attributes to faces, edges, coedges and
// vertices, and the find functions fetch them for checking. That order is needed, since the
// aggregate must be on the body before it can be looked up. Proof that nothing else moved comes
// from counting attributes over the whole model or from comparing its save text. State shared
// between entity and attribute is observed through bulletin-board frames, copies and restored
// models.
template <class Gather>
ENTITY_LIST gathered(ENTITY* e, Gather gather) {
    ENTITY_LIST l;
    gather(e, l);
    return l;
}

// How many attributes of the entity are healing attributes.
int healing_attrib_count(const ENTITY* e) {
    int n = 0;
    // An entity's attributes form a linked chain; with an empty chain the loop does not run and
    // the count is 0.
    for (ATTRIB* a = e->attrib(); a != nullptr; a = a->next()) {
        n += is_ATTRIB_ZM(a) ? 1 : 0;
    }
    return n;
}

// Every entity of the body whose healing attributes we look at: the
// topology and the geometry it carries.
std::vector<ENTITY*> topology_and_geometry(BODY* body) {
    // The body goes in first because its own attributes, the aggregates, are part of the total.
    std::vector<ENTITY*> all{body};
    for (auto gather :
         {get_lumps, get_shells, get_faces, get_loops, get_coedges, get_edges, get_vertices}) {
        ENTITY_LIST l = gathered(body, gather);
        for (int i = 0; i < l.count(); ++i) {
            all.push_back(l[i]);
        }
    }
    // The size is fixed before the loop because the loop appends geometry to the same vector. With
    // all.size() in the condition it would walk on into the geometry it has just added.
    const std::size_t topology = all.size();
    for (std::size_t i = 0; i < topology; ++i) {
        ENTITY* e = all[i];
        // Only faces, edges and vertices contribute geometry, so a pcurve on a coedge is not
        // visited. The pointer stays null for other kinds and for topology that has no geometry
        // yet. Geometry shared by two owners would be listed twice, and its attributes counted
        // twice.
        ENTITY* g = nullptr;
        if (is_entity_type(e, 1, FACE_TYPE)) {
            g = static_cast<FACE*>(e)->geometry();
        } else if (is_entity_type(e, 1, EDGE_TYPE)) {
            g = static_cast<EDGE*>(e)->geometry();
        } else if (is_entity_type(e, 1, VERTEX_TYPE)) {
            g = static_cast<VERTEX*>(e)->geometry();
        }
        if (g != nullptr) {
            all.push_back(g);
        }
    }
    return all;
}

// Includes the aggregates on the body itself, so a freshly marked body gives 2 and a detached one
// 0.
int healing_attribs_on(BODY* body) {
    int n = 0;
    for (ENTITY* e : topology_and_geometry(body)) {
        n += healing_attrib_count(e);
    }
    return n;
}

// Expects a body with at least one edge, as index 0 is read without a check. Tests that compare a
// body with its copy rely on both listing their edges in the same order.
EDGE* first_edge(BODY* body) {
    return static_cast<EDGE*>(gathered(body, get_edges)[0]);
}

// -------- the state machine --------

TEST(GeombuildAttribState, TransitionsOfASimpleAttribute) {
    BODY* body = make_block();
    auto* loop = static_cast<LOOP*>(gathered(body, get_loops)[0]);
    // Constructing the attribute with an owner also hangs it on that owner, so it goes with the
    // body and is not deleted separately.
    auto* a = new ATTRIB_ZM_ENT_GEOMBUILD_LOOP(loop);

    // The starting state is pessimistic: bad and in need of healing until something is measured,
    // with -1 for an incoming state that is not known yet.
    EXPECT_EQ(a->is_bad(), 1);
    EXPECT_EQ(a->is_healing_required(), 1);
    EXPECT_EQ(a->unused(), 1);
    EXPECT_EQ(a->is_good_incoming(), -1);
    EXPECT_EQ(a->does_not_deviate(), 1);

    // The qualified name runs the base class's reset itself, bypassing any override in the loop
    // attribute. It turns badness from 1 to -1, which means unknown, not good.
    a->ATTRIB_ZM_ENT_GEOMBUILD_BASE::reset();
    EXPECT_EQ(a->is_bad(), -1);
    EXPECT_EQ(a->is_healing_required(), -1) << "unknown badness still counts as bad";
    EXPECT_EQ(a->unused(), 1) << "a reset is not a use";

    // The computed mark outweighs badness: is_bad was just left at -1, yet healing is no longer
    // required. Setting the mark also counts as a use.
    a->set_computed(1);
    EXPECT_EQ(a->is_computed(), 1);
    EXPECT_EQ(a->is_healing_required(), 0);
    EXPECT_EQ(a->unused(), 0);
    a->ATTRIB_ZM_ENT_GEOMBUILD_BASE::reset();
    EXPECT_EQ(a->is_computed(), 1) << "a reset keeps the computed mark";

    // The argument is not treated as a truth value: 2 is nonzero but reads back as not computed.
    // The used mark from the earlier call stays.
    a->set_computed(2);
    EXPECT_EQ(a->is_computed(), 0) << "only 1 counts as computed";
    EXPECT_EQ(a->unused(), 0);
    delete_model(body);
}

// The first call flips the flag and so needs one backup for roll-back. The second finds it already
// set and must add nothing, otherwise repeated use would fill the board with bulletins that undo
// no change.
TEST(GeombuildAttribState, MarkingUsedBacksUpOnlyWhenTheFlagChanges) {
    BODY* body = make_block();
    auto* a = new ATTRIB_ZM_ENT_GEOMBUILD_LUMP(body->lump());
    {
        api_bb_save frame;
        a->got_used();
        EXPECT_EQ(frame.board().size(), 1);
        // Closes the frame with its change kept; the second block needs the flag to be still set.
        frame.update_from_bb();
    }
    {
        api_bb_save frame;
        a->got_used();
        EXPECT_EQ(frame.board().size(), 0);
        EXPECT_EQ(a->unused(), 0);
        frame.update_from_bb();
    }
    delete_model(body);
}

// -------- the factory --------

struct factory_row {
    const char* what;
    // Called when the row is checked, not when the table is built, so the loose entities come into
    // being one at a time inside the loop.
    std::function<ENTITY*(BODY*)> entity;
    int expected_type;  // the leaf type of the attribute, 0 for none
};

TEST(GeombuildFactory, EachKindGetsItsClass) {
    BODY* body = make_block_with_geometry();
    FACE* face = static_cast<FACE*>(gathered(body, get_faces)[0]);
    EDGE* edge = first_edge(body);
    // Only the aggregate is put on the body, without the full marking, so the entities start bare
    // and each attribute seen below is made by attach_attrib.
    auto* aggr = new ATTRIB_ZM_AGGR_GEOMBUILD(body);
    // Entities made just for a row belong to no body, so deleting the model does not reach them.
    // They are remembered here and lost one by one at the end.
    std::vector<ENTITY*> loose;
    auto keep = [&loose](ENTITY* e) {
        loose.push_back(e);
        return e;
    };
    // The choice goes by kind, not by exact class: tolerant edges, coedges and vertices share the
    // attribute type of the plain ones, a straight and an intcurve both get the curve attribute,
    // and a plane and a spline both get the surface attribute. Bodies, wires and points get none.
    const std::vector<factory_row> rows = {
        {"edge", [&](BODY*) { return edge; }, ATTRIB_ZM_ENT_GEOMBUILD_EDGE_TYPE},
        {"tolerant edge", [&](BODY*) { return keep(new TEDGE); },
         ATTRIB_ZM_ENT_GEOMBUILD_EDGE_TYPE},
        {"coedge", [&](BODY*) { return edge->coedge(); }, ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_TYPE},
        {"tolerant coedge", [&](BODY*) { return keep(new TCOEDGE); },
         ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_TYPE},
        {"vertex", [&](BODY*) { return edge->start(); }, ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE},
        {"tolerant vertex", [&](BODY*) { return keep(new TVERTEX(nullptr, 1e-3)); },
         ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE},
        {"face", [&](BODY*) { return face; }, ATTRIB_ZM_ENT_GEOMBUILD_FACE_TYPE},
        {"loop", [&](BODY*) { return face->loop(); }, ATTRIB_ZM_ENT_GEOMBUILD_LOOP_TYPE},
        {"shell", [&](BODY* b) { return b->lump()->shell(); }, ATTRIB_ZM_ENT_GEOMBUILD_SHELL_TYPE},
        {"lump", [&](BODY* b) { return b->lump(); }, ATTRIB_ZM_ENT_GEOMBUILD_LUMP_TYPE},
        {"straight", [&](BODY*) { return edge->geometry(); }, ATTRIB_ZM_ENT_GEOMBUILD_CURVE_TYPE},
        {"intcurve", [&](BODY*) { return keep(new INTCURVE); }, ATTRIB_ZM_ENT_GEOMBUILD_CURVE_TYPE},
        {"plane", [&](BODY*) { return face->geometry(); }, ATTRIB_ZM_ENT_GEOMBUILD_SURFACE_TYPE},
        {"spline", [&](BODY*) { return keep(new SPLINE); }, ATTRIB_ZM_ENT_GEOMBUILD_SURFACE_TYPE},
        {"pcurve", [&](BODY*) { return keep(new PCURVE); }, ATTRIB_ZM_ENT_GEOMBUILD_PCURVE_TYPE},
        {"body", [&](BODY* b) { return b; }, 0},
        {"wire", [&](BODY*) { return keep(new WIRE); }, 0},
        {"point", [&](BODY*) { return edge->start()->geometry(); }, 0},
    };
    for (const factory_row& row : rows) {
        ENTITY* e = row.entity(body);
        ATTRIB_ZM_ENT* made = aggr->attach_attrib(e);
        // For a kind without an attribute the factory answers null. The row ends here, since the
        // checks below go through the pointer.
        if (row.expected_type == 0) {
            EXPECT_EQ(made, nullptr) << row.what;
            continue;
        }
        ASSERT_NE(made, nullptr) << row.what;
        // identity(0) gives the leaf type, so an attribute of a common base class would not pass.
        EXPECT_EQ(made->identity(0), row.expected_type) << row.what;
        EXPECT_EQ(made->owner(), e) << row.what;
        // Attaching twice must hand back the first attribute, not stack a second one on the
        // entity.
        EXPECT_EQ(aggr->attach_attrib(e), made) << row.what << ": made twice";
    }
    // An attribute of another class is what the entity has: it comes back.
    VERTEX* other_vertex = edge->end();
    // The vertex row used edge->start(), so this end vertex is still bare. A loop attribute on a
    // vertex is a deliberate mismatch: it shows that the aggregate looks for an existing attribute
    // before it chooses a class by kind.
    auto* odd = new ATTRIB_ZM_ENT_GEOMBUILD_LOOP(other_vertex);
    EXPECT_EQ(aggr->attach_attrib(other_vertex), odd);
    EXPECT_EQ(aggr->get_attrib(other_vertex), odd);
    for (ENTITY* e : loose) {
        e->lose();
    }
    delete_model(body);
}

// -------- marking --------

TEST(GeombuildMarking, MarkAttachAllThenDetachLeavesNothing) {
    // Runs on two solids made in different ways. The unary plus turns each captureless lambda into
    // a plain function pointer, which gives the braced list a single element type; two bare
    // lambdas have different types and would not compile here.
    for (auto make : {+[] { return make_block_with_geometry(); },
                      +[] {
                          // A unit cube given as eight corners and six faces of corner indices.
                          // The corners run so that each normal points outward: 0, 3, 2, 1 goes
                          // along +y and then +x, which gives -z for the bottom, while 4, 5, 6, 7
                          // goes along +x and then +y, which gives +z for the top.
                          return body_of_shell(build_shell({{0, 0, 0},
                                                            {1, 0, 0},
                                                            {1, 1, 0},
                                                            {0, 1, 0},
                                                            {0, 0, 1},
                                                            {1, 0, 1},
                                                            {1, 1, 1},
                                                            {0, 1, 1}},
                                                           {{0, 3, 2, 1},
                                                            {4, 5, 6, 7},
                                                            {0, 1, 5, 4},
                                                            {1, 2, 6, 5},
                                                            {2, 3, 7, 6},
                                                            {3, 0, 4, 7}},
                                                           false, SINGLE_SIDED, true));
                      }}) {
        BODY* body = make();
        // Marked twice in a row: the second call must succeed as well and leave two aggregates,
        // not four.
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        EXPECT_EQ(healing_attrib_count(body), 2) << "one aggregate of each kind";
        ATTRIB_ZM_AGGR_GEOMBUILD* aggr = find_aggr_geombuild(body);
        ASSERT_NE(aggr, nullptr);
        EXPECT_NE(find_leaf_attrib(body, ATTRIB_ZM_AGGR_STITCH_TYPE), nullptr);

        aggr->attach_all_entity_attribs();
        const ENTITY_LIST faces = gathered(body, get_faces);
        const ENTITY_LIST edges = gathered(body, get_edges);
        const ENTITY_LIST coedges = gathered(body, get_coedges);
        const ENTITY_LIST vertices = gathered(body, get_vertices);
        for (int i = 0; i < faces.count(); ++i) {
            EXPECT_NE(find_face_geombuild_attrib(static_cast<FACE*>(faces[i])), nullptr);
        }
        for (int i = 0; i < edges.count(); ++i) {
            EXPECT_NE(find_edge_geombuild_attrib(static_cast<EDGE*>(edges[i])), nullptr);
        }
        for (int i = 0; i < coedges.count(); ++i) {
            EXPECT_NE(find_coedge_geombuild_attrib(static_cast<COEDGE*>(coedges[i])), nullptr);
        }
        for (int i = 0; i < vertices.count(); ++i) {
            EXPECT_NE(find_vertex_geombuild_attrib(static_cast<VERTEX*>(vertices[i])), nullptr);
        }
        // The total leaves no room for loops, shells, lumps or the body. For a block it is 6 faces
        // + 12 edges + 24 coedges + 8 vertices = 50.
        ENTITY_LIST listed;
        aggr->entity_list(listed);
        EXPECT_EQ(listed.count(),
                  faces.count() + edges.count() + coedges.count() + vertices.count());

        // A second marking starts afresh: the first run's entity attributes go.
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        EXPECT_EQ(healing_attribs_on(body), 2);

        // Healing attributes on loops, shells, lumps and geometry go too.
        find_aggr_geombuild(body)->attach_all_entity_attribs();
        // Fetched anew because the second marking started afresh, so the pointer taken before it
        // may no longer be the body's aggregate.
        aggr = find_aggr_geombuild(body);
        // attach_all_entity_attribs does not reach these kinds, so they are attached by hand. The
        // detach therefore cannot rely on the aggregate's own four kinds; it has to clear the rest
        // of the topology and the curve and surface too.
        aggr->attach_attrib(body->lump());
        aggr->attach_attrib(body->lump()->shell());
        aggr->attach_attrib(static_cast<FACE*>(faces[0])->loop());
        aggr->attach_attrib(static_cast<FACE*>(faces[0])->geometry());
        aggr->attach_attrib(first_edge(body)->geometry());
        EXPECT_EQ(zm_detach_healing_attribs(body), 1);
        EXPECT_EQ(healing_attribs_on(body), 0);
        delete_model(body);
    }
}

// Having nothing to remove counts as success, so the answer is still 1. Equal save text before and
// after shows that the rest of the model was left alone as well.
TEST(GeombuildMarking, DetachOnACleanBodyChangesNothing) {
    BODY* body = make_block_with_geometry();
    const std::string before = save_entities(one(body));
    EXPECT_EQ(zm_detach_healing_attribs(body), 1);
    EXPECT_EQ(save_entities(one(body)), before);
    delete_model(body);
}

TEST(GeombuildMarking, MarkedBodiesSaveAndRestore) {
    // The same round trip is made at two save versions; the trace names the one that failed.
    for (int version : {40000, bv::latest}) {
        SCOPED_TRACE(version);
        BODY* body = make_block_with_geometry();
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        find_aggr_geombuild(body)->attach_all_entity_attribs();
        // Deliberately not the default, so that reading 100.0 after the restore proves the option
        // was dropped and not saved.
        find_aggr_geombuild(body)->set_tol(7.0);
        // Added by hand, as attaching to all entities leaves lumps out. It gives the text search
        // below a lump record to find.
        new ATTRIB_ZM_ENT_GEOMBUILD_LUMP(body->lump());
        std::string text;
        {
            // The version applies only inside this block; the restore after it runs without the
            // setting and has to cope with text of either version.
            scoped_save_version older(version);
            text = save_entities(one(body));
        }
        // Ties the text to the type name saved for the lump attribute. Changing that name would
        // break this check, and reading of models already saved with it.
        EXPECT_EQ(text.find("\"attrib_zm_lump_geombuild\"5") != std::string::npos, true);
        const ENTITY_LIST restored = restore_entities(text);
        ASSERT_EQ(restored.count(), 1);
        auto* body2 = static_cast<BODY*>(restored[0]);
        ATTRIB_ZM_AGGR_GEOMBUILD* aggr2 = find_aggr_geombuild(body2);
        ASSERT_NE(aggr2, nullptr);
        // The restored aggregate starts from its defaults, 100.0 and 0.01, and not from the 7.0
        // set on the original.
        EXPECT_EQ(aggr2->tol(), 100.0) << "options are not saved";
        EXPECT_EQ(aggr2->min_tol(), 0.01);
        EXPECT_NE(find_leaf_attrib(body2, ATTRIB_ZM_AGGR_STITCH_TYPE), nullptr);
        EDGE* edge2 = first_edge(body2);
        ATTRIB_ZM_ENT_GEOMBUILD_EDGE* ea = find_edge_geombuild_attrib(edge2);
        ASSERT_NE(ea, nullptr);
        EXPECT_EQ(ea->old_geometry(), nullptr) << "the remembered curve is not saved";
        EXPECT_EQ(ea->unused(), 1);
        EXPECT_NE(find_coedge_geombuild_attrib(edge2->coedge()), nullptr);
        EXPECT_NE(find_vertex_geombuild_attrib(edge2->start()), nullptr);
        ENTITY_LIST listed;
        aggr2->entity_list(listed);
        // Faces, edges, coedges and vertices add up to 50. The lump attribute put on before saving
        // adds nothing, since the aggregate does not list that kind.
        EXPECT_EQ(listed.count(), 6 + 12 + 24 + 8);
        // The curve's uses by the attributes that remembered it are not
        // restored: only the edge uses it now.
        EXPECT_EQ(edge2->geometry()->use_count(), 1);
        {
            // Saving must settle: a model that has been restored, saved and restored again gives
            // the same text. Both saves are made at the same version, otherwise the texts could
            // differ for that reason alone.
            scoped_save_version older(version);
            const std::string again = save_entities(restored);
            const ENTITY_LIST twice = restore_entities(again);
            EXPECT_EQ(save_entities(twice), again);
            delete_model(twice[0]);
        }
        // The detach also has to find attributes that came from a file and were not attached in
        // this session.
        EXPECT_EQ(zm_detach_healing_attribs(body2), 1);
        EXPECT_EQ(healing_attribs_on(body2), 0);
        delete_model(body);
        delete_model(body2);
    }
}

// -------- the accessors --------

TEST(GeombuildAccessors, GettersAnswerTheCurrentGeometryWithOrWithoutAttribute) {
    BODY* body = make_block_with_geometry();
    EDGE* edge = first_edge(body);
    COEDGE* coedge = edge->coedge();
    FACE* face = coedge->loop()->face();
    VERTEX* vertex = edge->start();
    // Asks all four getters again at each call, so one expression serves before and after marking.
    // The results are compared as plain addresses: the getters must return the very same objects,
    // not equal copies.
    auto answers = [&] {
        return std::vector<const void*>{zm_get_edge_geometry(edge), zm_get_coedge_geometry(coedge),
                                        zm_get_face_geometry(face), zm_get_vertex_geometry(vertex)};
    };
    // Taken while the body has no attributes, as the reference for the marked case.
    const std::vector<const void*> bare = answers();
    const std::vector<int> senses = {zm_get_edge_sense(edge), zm_get_coedge_sense(coedge),
                                     zm_get_face_sense(face)};
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    find_aggr_geombuild(body)->attach_all_entity_attribs();
    EXPECT_EQ(answers(), bare);
    EXPECT_EQ((std::vector<int>{zm_get_edge_sense(edge), zm_get_coedge_sense(coedge),
                                zm_get_face_sense(face)}),
              senses);
    delete_model(body);
}

// Through an attribute, a setter marks it used and makes the attributes
// that depend on the changed geometry forget what they measured (their
// badness goes back to unknown); the kernel setter alone touches no
// attribute.
// Through an attribute, a setter marks it used and makes the attributes
// that depend on the changed geometry forget what they measured (their
// badness goes back to unknown); the kernel setter alone touches no
// attribute. Each row watches one coedge's attribute: the partner of the
// changed edge, or for a face change the edge's coedge on that face.
TEST(GeombuildAccessors, SettersGoThroughTheAttributeAndResetItsDependants) {
    // The setters must bring a real change, so each sense is flipped from its current value and
    // not set to a fixed one, which might already be there.
    auto flip = [](int sense) { return sense == FORWARD ? REVERSED : FORWARD; };
    auto face_of = [](EDGE* e) { return e->coedge()->loop()->face(); };
    auto partner = [](EDGE* e) { return e->coedge()->partner_or_null(); };
    auto own = [](EDGE* e) { return e->coedge(); };
    struct row {
        const char* what;
        std::function<void(EDGE*)> set;
        std::function<COEDGE*(EDGE*)> watched;
        // -1 where the change reaches the watched coedge's attribute and wipes its measurement, 0
        // where it must stay. A coedge's sense concerns that coedge alone, so its partner keeps
        // the measured 0.
        int expected_bad;
    };
    const std::vector<row> rows = {
        {"edge curve",
         [](EDGE* e) {
             // The curve is made inside the lambda because the setter runs twice for each row. The
             // first run is rolled back, so the second needs a new object.
             zm_set_edge_geometry(e, new STRAIGHT({0, 0, 0}, {1, 0, 0}));
         },
         partner, -1},
        {"edge sense", [&](EDGE* e) { zm_set_edge_sense(e, flip(e->sense())); }, partner, -1},
        {"face surface",
         [&](EDGE* e) {
             zm_set_face_geometry(face_of(e), new PLANE({0, 0, 0}, {0, 0, 1}));
         },
         own, -1},
        {"face sense", [&](EDGE* e) { zm_set_face_sense(face_of(e), flip(face_of(e)->sense())); },
         own, -1},
        {"vertex point", [](EDGE* e) { zm_set_vertex_geometry(e->start(), new APOINT(0, 0, 0)); },
         partner, -1},
        {"coedge sense",
         [&](EDGE* e) { zm_set_coedge_sense(e->coedge(), flip(e->coedge()->sense())); }, partner,
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        BODY* body = make_block_with_geometry();
        EDGE* edge = first_edge(body);
        ASSERT_EQ(zm_attach_healing_attribs(body), 1);
        find_aggr_geombuild(body)->attach_all_entity_attribs();
        ATTRIB_ZM_ENT_GEOMBUILD_COEDGE* watched = find_coedge_geombuild_attrib(r.watched(edge));
        // The stored badness: measured (0 here), or -1 once forgotten.
        auto stored_badness = [watched] { return watched->ATTRIB_ZM_ENT_GEOMBUILD_BASE::is_bad(); };
        // The plain is_bad measures when nothing is known and stores the result. It has to come
        // first: without a stored 0 the later -1 could not show that something was forgotten. The
        // qualified call then reads the stored value without measuring again.
        ASSERT_EQ(watched->is_bad(), 0);
        ASSERT_EQ(stored_badness(), 0);
        // Taken after the measurement, so the comparison following the roll-back covers only what
        // the setter did.
        const std::string before = save_entities(one(body));
        {
            api_bb_save frame;
            r.set(edge);
            // Checked while the frame is open, as the roll-back also undoes the reset. The stored
            // value is read because a plain is_bad would measure again and hide the -1.
            EXPECT_EQ(stored_badness(), r.expected_bad);
            frame.roll_back();
        }
        EXPECT_EQ(save_entities(one(body)), before) << "roll-back is exact";
        // Repeated outside the frame, since the roll-back took the used mark away with everything
        // else.
        r.set(edge);
        int used = 0;
        for (ENTITY* e : topology_and_geometry(body)) {
            // Entities without a geometry-building attribute, such as the body, loops and the
            // geometry, give null and are skipped.
            if (ATTRIB_ZM_ENT_GEOMBUILD_BASE* a = zm_find_entity_geombuild_attrib(e)) {
                used += a->unused() == 0 ? 1 : 0;
            }
        }
        // Measuring and being reset do not count as use: the watched attribute went through
        // measurement, and in most rows through a reset, yet is not among the used ones.
        EXPECT_EQ(used, 1) << "only the attribute of the changed entity is used";
        delete_model(body);
    }
}

// On an unmarked body the setters still work and change the entity directly. They must not create
// attributes on the way, which the final count of 0 confirms.
TEST(GeombuildAccessors, WithoutAttributeTheKernelSetterRuns) {
    BODY* body = make_block_with_geometry();
    EDGE* edge = first_edge(body);
    auto* curve = new STRAIGHT({0, 0, 0}, {0, 1, 0});
    zm_set_edge_geometry(edge, curve);
    EXPECT_EQ(edge->geometry(), curve);
    FACE* face = edge->coedge()->loop()->face();
    zm_set_face_sense(face, REVERSED);
    EXPECT_EQ(face->sense(), REVERSED);
    EXPECT_EQ(healing_attribs_on(body), 0);
    delete_model(body);
}

// -------- the geometry-building aggregate --------

TEST(GeombuildAggregate, ToleranceRangeStaysOrdered) {
    BODY* body = make_block();
    auto* aggr = new ATTRIB_ZM_AGGR_GEOMBUILD(body);
    // The setter called last wins and pulls the other bound along. A minimum of 200 lies above the
    // default tolerance of 100, so the tolerance rises to 200; then a tolerance of 0.001 lies
    // below that minimum, so the minimum drops to 0.001.
    aggr->set_min_tol(200.0);
    EXPECT_EQ(aggr->min_tol(), 200.0);
    EXPECT_EQ(aggr->tol(), 200.0);
    aggr->set_tol(0.001);
    EXPECT_EQ(aggr->tol(), 0.001);
    EXPECT_EQ(aggr->min_tol(), 0.001);
    // The other options keep their defaults while the range is moved.
    EXPECT_EQ(aggr->tang_tol(), 0.1);
    EXPECT_EQ(aggr->do_geombuild(), 1);
    delete_model(body);
}

TEST(GeombuildAggregate, CheckFillsOnlyTheOutputAnalysis) {
    BODY* body = make_block_with_geometry();
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    ATTRIB_ZM_AGGR_GEOMBUILD* aggr = find_aggr_geombuild(body);
    // With null the results go only into the aggregate's own output record. The other analysis
    // record stays at 0, and no current analysis is left set afterwards.
    aggr->check(nullptr);
    EXPECT_EQ(aggr->output_analysis_results().edges, 12);
    EXPECT_EQ(aggr->output_analysis_results().edges_examined, 12);
    EXPECT_EQ(aggr->analysis_results().edges, 0);
    EXPECT_EQ(aggr->current_analysis(), nullptr);
    // A record passed in is filled in addition to the output record. This is the second check on
    // the same body and the output still says 24 coedges, not 48, so results are replaced and not
    // added up.
    ntq_anal_geometry_results mine;
    aggr->check(&mine);
    EXPECT_EQ(mine.coedges, 24);
    EXPECT_EQ(aggr->output_analysis_results().coedges, 24);
    delete_model(body);
}

TEST(GeombuildAggregate, EntityAttributeIsFoundOnlyThroughTheBodysAggregate) {
    BODY* body = make_block_with_geometry();
    EDGE* edge = first_edge(body);
    // Attached before any aggregate exists. The lookup answers null although the attribute is
    // there, and finds the same object once the body has its aggregate.
    auto* a = new ATTRIB_ZM_ENT_GEOMBUILD_EDGE(edge);
    EXPECT_EQ(zm_get_geombuild_attrib(edge), nullptr);
    new ATTRIB_ZM_AGGR_GEOMBUILD(body);
    EXPECT_EQ(zm_get_geombuild_attrib(edge), a);
    delete_model(body);
}

TEST(GeombuildAggregate, CopyCarriesStatesAndOptionsButNotTheRunningAnalysis) {
    BODY* body = make_block_with_geometry();
    ASSERT_EQ(zm_attach_healing_attribs(body), 1);
    ATTRIB_ZM_AGGR_GEOMBUILD* aggr = find_aggr_geombuild(body);
    aggr->attach_all_entity_attribs();
    aggr->set_tol(5.0);
    aggr->set_preprocess_heal_status(MODULE_HEAL_PHASE_DONE);
    ntq_anal_geometry_results running;
    // The aggregate only holds a pointer to this local record. Copying that pointer would leave
    // the copied body aimed at a variable of this test, so the copy must start with null.
    aggr->set_current_analysis(&running);
    find_edge_geombuild_attrib(first_edge(body))->set_computed(1);
    pointer_map map;
    ENTITY* copy = copy_entities(one(body), false, &map)[0];
    auto* aggr_copy = find_aggr_geombuild(static_cast<BODY*>(copy));
    ASSERT_NE(aggr_copy, nullptr);
    EXPECT_EQ(aggr_copy->tol(), 5.0);
    EXPECT_EQ(aggr_copy->preprocess_heal_state(), MODULE_HEAL_PHASE_DONE);
    EXPECT_EQ(aggr_copy->current_analysis(), nullptr);
    ATTRIB_ZM_ENT_GEOMBUILD_EDGE* edge_copy =
        find_edge_geombuild_attrib(first_edge(static_cast<BODY*>(copy)));
    ASSERT_NE(edge_copy, nullptr);
    EXPECT_EQ(edge_copy->is_computed(), 1);
    EXPECT_EQ(edge_copy->unused(), 0);
    // The remembered curve has to be mapped to the copied one. Keeping the original's pointer
    // would tie the copy to a curve that belongs to another model.
    EXPECT_EQ(edge_copy->old_geometry(), first_edge(static_cast<BODY*>(copy))->geometry())
        << "the remembered curve of the copy is the copied curve";
    // Cleared before the record goes out of scope, so the aggregate is not left with a dangling
    // pointer while the models are deleted.
    aggr->set_current_analysis(nullptr);
    delete_model(copy);
    delete_model(body);
}

}  // namespace
