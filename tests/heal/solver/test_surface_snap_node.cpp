#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// A plane through (0, 0, offset) whose normal leans from +z towards +x by
// `tilt` radians.
PLANE* tilted_plane(double tilt, double offset) {
    return new PLANE(QOR::position(0, 0, offset),
                     QOR::unit_vector(std::sin(tilt), 0.0, std::cos(tilt)));
}

// A moving surface node and its neighbours, each joined to it by a snap arc
// directed from the moving node to the neighbour; everything is taken down
// at the end.
class snap_fixture {
  public:
    explicit snap_fixture(SURFACE* moving) : moving_(moving), node_(new ZM_SurfSnap(moving)) {
        surfaces_.push_back(moving);
    }
    ZM_SurfSnap* add_neighbour(SURFACE* s) {
        surfaces_.push_back(s);
        auto* n = new ZM_SurfSnap(s);
        neighbours_.push_back(n);
        ZM_GArc_Snap* arc = ZM_GArc_Snap::create(node_, n, ZM_GARC_UNDIRECTED, ZM_GARC_EDGE);
        arc->set_direction(ZM_GARC_FORWARD);
        arcs_.push_back(arc);
        return n;
    }
    ~snap_fixture() {
        for (ZM_GArc* a : arcs_) {
            a->cleanup();
            a->lose();
        }
        node_->cleanup();
        node_->remove(1);
        for (ZM_SurfSnap* n : neighbours_) {
            n->cleanup();
            n->remove(1);
        }
        for (SURFACE* s : surfaces_) {
            s->lose();
        }
    }
    SURFACE* moving() const { return moving_; }
    ZM_SurfSnap* node() const { return node_; }
    // A save of every surface, to compare equations bit for bit.
    std::string saved_surfaces() const {
        ENTITY_LIST roots;
        for (SURFACE* s : surfaces_) {
            roots.add(s);
        }
        return save_entities(roots);
    }

  private:
    SURFACE* moving_;
    ZM_SurfSnap* node_;
    std::vector<SURFACE*> surfaces_;
    std::vector<ZM_SurfSnap*> neighbours_;
    std::vector<ZM_GArc_Snap*> arcs_;
};

// How far the plane is from z = 0: the angle of its normal to +z and the
// height of its root point.
double normal_angle(const SURFACE* s) {
    const QOR::unit_vector& n = static_cast<const PLANE*>(s)->normal();
    return std::acos(std::fmin(1.0, std::fabs(n.z())));
}
double root_height(const SURFACE* s) {
    return std::fabs(static_cast<const PLANE*>(s)->root_point().z());
}

// The ladder over one neighbour, z = 0, with the node's first attempt, its
// retry at widened limits and the node tolerance deciding the answer.
TEST(SolverSurfaceSnap, PlaneSnapsOntoItsNeighbourWithinTheLimits) {
    struct row {
        const char* what;
        double tilt;
        double offset;
        double node_tol;  // -1: unset
        int answer;
        int outcome;  // the snap outcome after the snap
        bool moved;
    };
    const std::vector<row> rows = {
        {"small tilt and offset", 0.0005, 0.005, -1.0, 1, 1, true},
        {"already in place", 0.0, 0.0, -1.0, 1, 1, false},
        {"offset beyond max_move, within ten times it", 0.0, 0.05, -1.0, 1, 1, true},
        {"offset beyond the widened limit", 0.0, 0.5, -1.0, 0, 0, false},
        {"node tolerance 0 leaves only what holds", 0.0005, 0.005, 0.0, 0, 0, false},
        {"node tolerance 0 and in place", 0.0, 0.0, 0.0, 1, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        snap_fixture f(tilted_plane(r.tilt, r.offset));
        f.add_neighbour(tilted_plane(0.0, 0.0));
        f.node()->set_node_tol(r.node_tol);
        const std::string before = f.saved_surfaces();
        EXPECT_EQ(f.node()->snap_out(ZM_SNAP_GROUPS_ONLY), r.answer);
        EXPECT_EQ(f.node()->get_snap_outcome(), r.outcome);
        EXPECT_EQ(f.node()->get_surface_modify(), r.moved ? 1 : 0);
        if (r.moved) {
            EXPECT_LT(normal_angle(f.moving()), 1e-9);
            EXPECT_LT(root_height(f.moving()), 1e-9);
        } else {
            EXPECT_EQ(f.saved_surfaces(), before);
        }
    }
}

// A spline neighbour is never solved: every attempt answers 3, so the node
// answers 0, its outcome drops and its surface stays as it was; a node
// without out nodes does the same.
TEST(SolverSurfaceSnap, SplineNeighbourOrNoNeighbourMovesNothing) {
    for (const bool spline : {true, false}) {
        SCOPED_TRACE(spline ? "spline neighbour" : "no neighbour");
        snap_fixture f(tilted_plane(0.0005, 0.005));
        if (spline) {
            f.add_neighbour(new SPLINE);
        }
        const std::string before = f.saved_surfaces();
        EXPECT_EQ(f.node()->snap_out(ZM_SNAP_TRY_MEMBERS), 0);
        EXPECT_EQ(f.node()->get_snap_outcome(), 0);
        EXPECT_EQ(f.node()->get_surface_modify(), 0);
        EXPECT_EQ(f.saved_surfaces(), before);
    }
    snap_fixture f(tilted_plane(0.0, 0.0));
    ZM_SurfSnap* spline_node = f.add_neighbour(new SPLINE);
    ZM_Snap_Solver context(nullptr);
    ZM_Trans out;
    ENTITY_LIST neighbours;
    neighbours.add(spline_node->owner_surface());
    EXPECT_EQ(context.snap_to_faces(f.moving(), neighbours, &out), SNAP_UNREACHABLE);
    EXPECT_EQ(f.node()->check_snapping(), 0);
}

// When the neighbours together give no move, the groups are tried one by
// one: the node moves by the move of the group that found one and its
// outcome records the failed first attempt.
TEST(SolverSurfaceSnap, GroupAloneSucceedsAfterTheGroupsTogetherFail) {
    snap_fixture f(tilted_plane(0.0005, 0.005));
    f.add_neighbour(tilted_plane(0.0, 0.0));
    f.add_neighbour(new SPLINE);
    EXPECT_EQ(f.node()->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
    EXPECT_EQ(f.node()->get_snap_outcome(), 0);
    EXPECT_EQ(f.node()->get_surface_modify(), 1);
    EXPECT_LT(normal_angle(f.moving()), 1e-9);
    EXPECT_LT(root_height(f.moving()), 1e-9);
}

// The check asks whether any out node's surface would move the node's
// surface: in place it answers 1, off place 0; nothing moves either way.
TEST(SolverSurfaceSnap, CheckSnappingMovesNothing) {
    for (const double offset : {0.0, 0.005}) {
        snap_fixture f(tilted_plane(0.0, offset));
        f.add_neighbour(tilted_plane(0.0, 0.0));
        const std::string before = f.saved_surfaces();
        EXPECT_EQ(f.node()->check_snapping(), offset == 0.0 ? 1 : 0);
        EXPECT_EQ(f.saved_surfaces(), before);
    }
}

// In the tangent stage of a body's analytic aggregate the node records the
// move it made; the move needs the retry, whose widened limit stays out of
// the aggregate. A snap inside a frame that fails leaves every surface
// equation, the aggregate and the node exactly as before.
TEST(SolverSurfaceSnap, SnapInAFailedFrameLeavesEveryEquation) {
    BODY* body = kernel_test::make_block();
    auto* aggr = new ATTRIB_ZM_AGGR_ANALYTIC(body);
    aggr->solver_globals_for_change().stage = 1;
    const double max_move = aggr->solver_globals().max_move;
    const int coincident = aggr->solver_globals().coincident_count;
    snap_fixture f(tilted_plane(0.0005, 0.05));
    f.add_neighbour(tilted_plane(0.0, 0.0));
    f.node()->set_body_for_change(body);
    ENTITY_LIST whole;
    whole.add(body);
    const std::string model_before = save_entities(whole);
    const std::string before = f.saved_surfaces();
    const outcome result = api_frame(bb_type::api, [&](outcome& out) {
        EXPECT_EQ(f.node()->snap_out(ZM_SNAP_GROUPS_ONLY), 1);
        EXPECT_NE(f.saved_surfaces(), before);
        const QOR::position moved_root =
            QOR::position(0, 0, 0.05) * f.node()->get_transformation().transform();
        EXPECT_LT(std::fabs(moved_root.z()), 1e-9) << "the recorded move";
        EXPECT_EQ(aggr->solver_globals().max_move, max_move);
        out = kernel_api_failure();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(f.saved_surfaces(), before);
    EXPECT_EQ(save_entities(whole), model_before);
    EXPECT_EQ(aggr->solver_globals().stage, 1);
    EXPECT_EQ(aggr->solver_globals().coincident_count, coincident);
    EXPECT_EQ(f.node()->get_surface_modify(), 0);
    EXPECT_EQ(f.node()->get_snap_outcome(), 1);
    EXPECT_TRUE(f.node()->get_transformation().transform().is_identity());
    f.node()->set_body_for_change(nullptr);
    kernel_test::delete_model(body);
}

}  // namespace
