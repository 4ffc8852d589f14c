// Merging the bodies, lumps and shells of stitched pieces, counting face
// groups and chaining free edges, with recorded stitch partners counting as
// shared edges.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "heal/veviruza/stitch/stchutl2.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"

namespace {

using namespace kernel_test;
using namespace stitch_test;

// Merges bodies, lumps and shells of small hand-built models, then counts their face groups and
// chains their free edges. Grouping and chaining both cross from one face to the next over shared
// edges or recorded partners, so the builders supply models of either form. A merge that empties a
// body, lump or shell loses it; tests that still read such an entity merge inside a bulletin board
// frame and end it with update_from_bb or roll_back. Which bodies a test deletes at its end
// follows from that: a lost one is left out, one restored by a rollback is not.
ENTITY_LIST list_of(std::initializer_list<ENTITY*> entities) {
    ENTITY_LIST l;
    for (ENTITY* e : entities) {
        l.add(e);
    }
    return l;
}

int count_of(ENTITY* e, void (*gather)(ENTITY*, ENTITY_LIST&)) {
    ENTITY_LIST l;
    gather(e, l);
    return l.iteration_count();
}

// The two loose sheets of the pair stitch, 1e-4 apart, their facing edges
// recorded as partners.
std::pair<BODY*, BODY*> paired_sheets() {
    // The second sheet is shifted along y by the gap, so its facing edge runs from 1e-4 to 1 +
    // 1e-4 = 1.0001 and must be looked up by those points.
    auto [a, b] = make_two_loose_sheets(1e-4);
    record_pair(edge_between(a, {1, 0, 0}, {1, 1, 0}),
                edge_between(b, {1, 1e-4, 0}, {1, 1.0001, 0}));
    return {a, b};
}

// The merges a two-body stitch makes for each of its recorded pairs.
void merge_after_pair(BODY* into, BODY* other) {
    // The order matters: only after the body merge does the other lump follow the first in the
    // same body, and only after the lump merge does the other shell follow the first in the same
    // lump.
    zm_merge_body_into(into, other);
    // The first pass does the real merging. In the second, next() is null for both lump and shell,
    // so each is passed as its own partner and the calls must change nothing.
    for (int pair = 0; pair < 2; ++pair) {
        LUMP* lump = into->lump();
        zm_merge_lumps(lump, lump->next() != nullptr ? lump->next() : lump);
        SHELL* shell = lump->shell();
        zm_merge_shells(shell, shell->next() != nullptr ? shell->next() : shell);
    }
}

TEST(StitchMerging, TwoSheetsMergedAfterAPairStitchKeepAllFaces) {
    auto [a, b] = paired_sheets();
    {
        api_bb_save frame;  // keeps the lost body readable
        merge_after_pair(a, b);
        EXPECT_TRUE(b->is_lost());
        EXPECT_FALSE(a->is_lost());
        EXPECT_EQ(count_of(a, get_lumps), 1);
        EXPECT_EQ(count_of(a, get_shells), 1);
        EXPECT_EQ(face_count(a), 2) << "the later pairs merge a lump and a shell with themselves";
        // Relinking the list is not enough: each moved face must also point back to the shell that
        // now holds it.
        for (FACE* f = a->lump()->shell()->face(); f != nullptr; f = f->next()) {
            EXPECT_EQ(f->shell(), a->lump()->shell());
        }

        zm_face_group_counts counts;
        zm_count_face_groups(a, &counts);
        EXPECT_EQ(counts.sheet_lumps, 1) << "the recorded pair joins the two faces";
        EXPECT_EQ(counts.free_faces, 0);
        ENTITY_LIST closed;
        ENTITY_LIST open;
        // Starts at a value no count can have, so a call that leaves it unwritten fails the check.
        int loops = -1;
        EXPECT_EQ(zm_collect_free_edge_loops(a, closed, open, loops), 1);
        EXPECT_EQ(loops, 1) << "one boundary round both sheets";
        // Each square has four edges and the recorded pair takes one from each, 4 + 4 - 2 = 6. The
        // chain closes although the sheets do not share a vertex at the gap.
        EXPECT_EQ(closed.iteration_count(), 6);
        EXPECT_EQ(open.iteration_count(), 0);
        frame.update_from_bb();
    }
    delete_model(a);
}

TEST(StitchMerging, AFailedFrameRollsTheMergesBack) {
    auto [a, b] = paired_sheets();
    // One save covers both bodies, so the rollback must restore the emptied body as well as the
    // one that received its faces. Both are alive again afterwards and both are deleted.
    const std::string before = save_entities(list_of({a, b}));
    {
        api_bb_save frame;
        merge_after_pair(a, b);
        frame.roll_back();
    }
    EXPECT_FALSE(b->is_lost());
    EXPECT_EQ(save_entities(list_of({a, b})), before);
    delete_model(a);
    delete_model(b);
}

TEST(StitchMerging, NothingIsMergedIntoItself) {
    BODY* body = make_block();
    const std::string before = save_entities(list_of({body}));
    {
        api_bb_save frame;
        zm_merge_body_into(body, body);
        zm_merge_lumps(body->lump(), body->lump());
        zm_merge_shells(body->lump()->shell(), body->lump()->shell());
        // A null on either side must be ignored in the same way as merging an entity with itself.
        zm_merge_lumps(body->lump(), nullptr);
        zm_merge_shells(nullptr, body->lump()->shell());
        EXPECT_FALSE(body->is_lost());
        EXPECT_FALSE(body->lump()->is_lost());
        EXPECT_FALSE(body->lump()->shell()->is_lost());
        EXPECT_EQ(face_count(body), 6);
        frame.update_from_bb();
    }
    EXPECT_EQ(save_entities(list_of({body})), before);
    delete_model(body);
}

TEST(StitchMerging, MergingLumpsLosesTheBodyTheyEmptyOnly) {
    BODY* a = make_block();
    BODY* b = make_block(2, 2, 2);
    BODY* two_lumps = make_block(3, 3, 3);
    // The added block's body is emptied by this merge, so no pointer to it is kept and only
    // two_lumps has to be deleted.
    zm_merge_body_into(two_lumps, make_block(4, 4, 4));
    ASSERT_EQ(count_of(two_lumps, get_lumps), 2);
    {
        api_bb_save frame;
        // Merging lumps does not merge their shells: a ends with one lump holding two shells of 6
        // faces, 12 in all.
        zm_merge_lumps(a->lump(), b->lump());
        EXPECT_TRUE(b->is_lost()) << "its only lump went";
        EXPECT_EQ(count_of(a, get_lumps), 1);
        EXPECT_EQ(count_of(a, get_shells), 2);
        EXPECT_EQ(face_count(a), 12);

        // Takes one of the two lumps, so the source body survives with the other while a grows
        // from 12 to 18 faces.
        zm_merge_lumps(a->lump(), two_lumps->lump());
        EXPECT_FALSE(two_lumps->is_lost());
        EXPECT_EQ(count_of(two_lumps, get_lumps), 1);
        EXPECT_EQ(face_count(a), 18);
        frame.update_from_bb();
    }
    delete_model(a);
    delete_model(two_lumps);
}

TEST(StitchMerging, ABodyMergeCarriesItsWiresAndAWireKeepsABodyAlive) {
    BODY* sheet = make_grid_sheet(1, 1);
    BODY* wire_body = make_wire_body();
    WIRE* wire = wire_body->wire();
    {
        api_bb_save frame;
        zm_merge_body_into(sheet, wire_body);
        EXPECT_TRUE(wire_body->is_lost());
        EXPECT_EQ(sheet->wire(), wire);
        EXPECT_EQ(wire->body(), sheet);
        EXPECT_EQ(face_count(sheet), 1);
        frame.update_from_bb();
    }
    // Fetched before the removal, since the body no longer leads to the lump afterwards. Once
    // detached it has no owner, which is why it is deleted on its own at the end.
    LUMP* lump = sheet->lump();
    {
        api_bb_save frame;
        zm_remove_lump_from_body(lump);
        EXPECT_FALSE(sheet->is_lost()) << "the wire is still in it";
        EXPECT_EQ(sheet->lump(), nullptr);
        EXPECT_EQ(lump->body(), nullptr);
        frame.update_from_bb();
    }
    delete_model(lump);
    delete_model(sheet);
}

TEST(StitchMerging, AShellMergeTakesTheFacesOfSubshellsAndLosesTheEmptiedLump) {
    BODY* a = make_block();
    BODY* b = make_block(2, 2, 2);
    SHELL* shell = b->lump()->shell();
    // Two of b's faces move down into a subshell.
    auto* sub = new SUBSHELL();
    shell->set_subshell(sub);
    sub->set_parent(shell);
    for (int i = 0; i < 2; ++i) {
        // Read anew on each pass, because unlinking the first face makes the next one first.
        FACE* face = shell->face();
        // Must come before set_next: overwriting the link first would cut off the rest of the
        // shell's face list.
        link_out_face(face);
        face->set_next(sub->face());
        sub->set_face(face);
        face->set_subshell(sub);
        // A face in a subshell reaches its shell through the subshell, so its direct shell pointer
        // is cleared.
        face->set_shell(nullptr);
    }
    // Four faces stay directly in the shell and two hang below it; the count must take in both.
    ASSERT_EQ(face_count(shell), 6);
    {
        api_bb_save frame;
        zm_merge_shells(a->lump()->shell(), shell);
        EXPECT_TRUE(shell->is_lost());
        EXPECT_TRUE(b->is_lost()) << "its lump was left without shells";
        EXPECT_EQ(face_count(a), 12);
        EXPECT_EQ(count_of(a, get_subshells), 0);
        for (FACE* f = a->lump()->shell()->face(); f != nullptr; f = f->next()) {
            EXPECT_EQ(f->shell(), a->lump()->shell());
            EXPECT_EQ(f->subshell(), nullptr);
        }
        frame.update_from_bb();
    }
    delete_model(a);
}

// -------- face groups and free-edge loops --------

// The loose box with its top face taken away.
BODY* open_loose_box() {
    BODY* box = make_loose_box();
    delete_entity(box->lump()->shell()->face()->next());
    return box;
}

// Pairs in place and returns the same body, so that it can wrap a builder inside a table row. A
// span, when given, names the edge whose two sides stay unpaired.
BODY* paired(BODY* body, const unpaired_span* left = nullptr) {
    pair_coincident_edges(body, left);
    return body;
}

BODY* lone_square() {
    auto [a, b] = make_two_loose_sheets();
    delete_model(b);
    return a;
}

// A face bounded by one closed edge from a vertex back to itself.
BODY* face_on_a_closed_edge() {
    auto* v = new VERTEX(new APOINT(1, 0, 0));
    auto* edge = new EDGE(v, v, new CURVE);
    auto* coedge = new COEDGE(edge, FORWARD, nullptr, nullptr);
    // Linked to itself both ways, the single coedge forms a complete loop, so a walk along the
    // free edges is back at its start after one step.
    coedge->set_next(coedge);
    coedge->set_previous(coedge);
    return body_of_shell(new SHELL(new FACE(new LOOP(coedge), nullptr, new SURFACE)));
}

// Having no loop, the face has no free edge either, and the table below therefore expects it among
// the solid lumps.
BODY* face_without_edges() {
    return body_of_shell(new SHELL(new FACE(nullptr, nullptr, new SURFACE)));
}

BODY* block_and_lone_face() {
    BODY* block = make_block();
    zm_merge_body_into(block, lone_square());
    return block;
}

// A 3 x 3 sheet without its centre square: a square hole in a sheet.
BODY* sheet_with_hole() {
    BODY* sheet = make_grid_sheet(3, 3);
    FACE* centre = sheet->lump()->shell()->face();
    // Four steps from the first of nine faces lead to the fifth, the middle one when the faces are
    // listed row by row.
    for (int i = 0; i < 4; ++i) {
        centre = centre->next();
    }
    delete_entity(centre);
    return sheet;
}

// A triangle and, first in the shell, a face whose one coedge's previous
// link leads into the triangle's loop: the walk back from that coedge runs
// into the triangle's cycle of free edges, which does not hold it.
BODY* chain_into_a_cycle() {
    BODY* body = body_of_shell(build_shell({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, false));
    SHELL* shell = body->lump()->shell();
    auto* edge =
        new EDGE(new VERTEX(new APOINT(5, 0, 0)), new VERTEX(new APOINT(6, 0, 0)), new CURVE);
    auto* coedge = new COEDGE(edge, FORWARD, nullptr, nullptr);
    coedge->set_next(coedge);
    // This one-way link is what makes the trap: the walk back enters the triangle's loop, whose
    // own links never lead to this coedge, so it must stop without having returned to its start.
    coedge->set_previous(shell->face()->loop()->start());
    // Placed ahead of the triangle, so that the chain is entered from the stray coedge before the
    // triangle's edges have been collected as a closed loop.
    auto* face = new FACE(new LOOP(coedge), shell->face(), new SURFACE);
    shell->set_face(face);
    face->set_shell(shell);
    return body;
}

const unpaired_span slit{{0, 0, 0}, {1, 0, 0}};

TEST(StitchFaceGroups, CountsByKind) {
    struct row {
        const char* model;
        std::function<BODY*()> make;
        int solid;
        int sheet;
        int free;
    };
    // The rows fix the kinds: a group without free edges is a solid lump, several joined faces
    // with free edges are a sheet lump, and a single face with free edges is a free face.
    const std::vector<row> rows = {
        {"box whose edges are all paired, not merged", [] { return paired(make_loose_box()); }, 1,
         0, 0},
        {"the same with one face removed", [] { return paired(open_loose_box()); }, 0, 1, 0},
        {"a lone face", lone_square, 0, 0, 1},
        {"a box of loose faces", make_loose_box, 0, 0, 6},
        {"a block sharing its edges", [] { return make_block(); }, 1, 0, 0},
        {"an open block sharing its edges", make_open_block, 0, 1, 0},
        {"a face without edges", face_without_edges, 1, 0, 0},
        {"a block and a lone face in one body", block_and_lone_face, 1, 0, 1},
    };
    for (const row& r : rows) {
        BODY* body = r.make();
        zm_face_group_counts counts;
        // Preset to a wrong number to show that the call overwrites old counts and does not add to
        // them.
        counts.free_faces = 99;
        zm_count_face_groups(body, &counts);
        EXPECT_EQ(counts.solid_lumps, r.solid) << r.model;
        EXPECT_EQ(counts.sheet_lumps, r.sheet) << r.model;
        EXPECT_EQ(counts.free_faces, r.free) << r.model;
        // Null counts must be accepted; the call has only to return.
        zm_count_face_groups(body, nullptr);
        delete_model(body);
    }
}

TEST(StitchFaceGroups, AGroupReachesAcrossRecordedPartners) {
    BODY* box = paired(make_loose_box());
    FACE* first = box->lump()->shell()->face();
    ENTITY_LIST group;
    zm_get_face_group(first, group);
    EXPECT_EQ(group.iteration_count(), 6);
    // The face the search starts from comes first in the group.
    EXPECT_EQ(group[0], first);

    BODY* loose = make_loose_box();
    ENTITY_LIST alone;
    zm_get_face_group(loose->lump()->shell()->face(), alone);
    EXPECT_EQ(alone.iteration_count(), 1);
    delete_model(box);
    delete_model(loose);
}

TEST(StitchFreeEdgeLoops, ClosedLoopsAndOpenChains) {
    struct row {
        const char* model;
        std::function<BODY*()> make;
        int closed_edges;
        int open_edges;
        int loops;
    };
    // The two middle numbers count edges, not chains. The holed sheet has 3 * 4 = 12 outer edges
    // and 4 round the hole, 16 in two loops; the chain into a cycle has 1 stray edge and the
    // triangle's 3, all 4 reported open.
    const std::vector<row> rows = {
        {"an open block", make_open_block, 4, 0, 1},
        {"an open box of loose faces, paired", [] { return paired(open_loose_box()); }, 4, 0, 1},
        // The two sides of a slit meet at both its ends: one closed chain.
        {"a box with a slit along one edge", [] { return paired(make_loose_box(), &slit); }, 2, 0,
         1},
        {"a lone face", lone_square, 4, 0, 1},
        {"a sheet with a square hole", sheet_with_hole, 16, 0, 2},
        {"a face on one closed edge", face_on_a_closed_edge, 1, 0, 1},
        {"an open wire", make_wire_body, 0, 2, 0},
        {"a chain into a cycle without its first edge", chain_into_a_cycle, 0, 4, 0},
        {"a closed block", [] { return make_block(); }, 0, 0, 0},
    };
    for (const row& r : rows) {
        BODY* body = r.make();
        ENTITY_LIST closed;
        ENTITY_LIST open;
        int loops = -1;
        // The call returns 1 for each row, also when there are only open chains or no free edges
        // at all.
        EXPECT_EQ(zm_collect_free_edge_loops(body, closed, open, loops), 1) << r.model;
        EXPECT_EQ(closed.iteration_count(), r.closed_edges) << r.model;
        EXPECT_EQ(open.iteration_count(), r.open_edges) << r.model;
        EXPECT_EQ(loops, r.loops) << r.model;
        delete_model(body);
    }
}

}  // namespace
