#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "heal/veviruza/solver/snap_arc.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/surface_entities.hpp"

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

}  // namespace
