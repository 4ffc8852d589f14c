// The model-to-shape bridge, judged by the engine's own checker and
// measures.

#include <gtest/gtest.h>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/intersect/model_holder.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

using intersect_internal::shape_bridge;

using intersect_test::model;

TEST(ShapeBridge, BlockIsAValidSolidWithItsVolumeAndArea) {
    // Sides 1, 2 and 3 give the volume 1 * 2 * 3 = 6 and the area 2 * (2 + 3 + 6) = 22.
    model block(kernel_test::make_block_with_geometry(1.0, 2.0, 3.0));
    shape_bridge bridge;
    const TopoDS_Shape shape = bridge.shape_of(block.body);
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid());
    GProp_GProps volume;
    BRepGProp::VolumeProperties(shape, volume);
    EXPECT_NEAR(volume.Mass(), 6.0, 1e-9);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(shape, area);
    EXPECT_NEAR(area.Mass(), 22.0, 1e-9);
    // An indexed map keeps a shape once however many parents use it. The counts of 12 edges and 8
    // vertices therefore hold only if neighbouring faces share them; loose faces would give 24 of
    // each.
    TopTools_IndexedMapOfShape faces, edges, vertices;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    EXPECT_EQ(faces.Extent(), 6);
    EXPECT_EQ(edges.Extent(), 12);
    EXPECT_EQ(vertices.Extent(), 8);
}

TEST(ShapeBridge, EverySubShapeMapsBackToItsEntity) {
    model block(kernel_test::make_block_with_geometry());
    shape_bridge bridge;
    const TopoDS_Shape shape = bridge.shape_of(block.body);
    ENTITY_LIST faces;
    get_faces(block.body, faces);
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        ENTITY* e = bridge.entity_of(ex.Current());
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(is_FACE(e));
        EXPECT_GE(faces.lookup(e), 0);
    }
    // The explorer reaches an edge through each face that uses it, so the block's edges come up
    // twice, in opposite orientations, and both must lead back to an EDGE.
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        EXPECT_TRUE(is_EDGE(bridge.entity_of(ex.Current())));
    }
    EXPECT_EQ(bridge.entity_of(shape), block.body);
}

// Turns the block inside out and expects the signed volume to follow: 2 * 2 * 2 becomes -8.
// Flipping the face senses alone would leave the loops running the wrong way round the new
// normals, so the coedges are reversed as well, in sense and in order.
TEST(ShapeBridge, ReversedFacesGiveANegativeVolume) {
    model block(kernel_test::make_block_with_geometry(2.0, 2.0, 2.0));
    ENTITY_LIST faces;
    get_faces(block.body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        f->set_sense(f->sense() == FORWARD ? REVERSED : FORWARD);
        for (LOOP* l = f->loop(); l != nullptr; l = l->next()) {
            COEDGE* c = l->start();
            do {
                c->set_sense(c->sense() == FORWARD ? REVERSED : FORWARD);
                // The old successor is kept before the links are swapped, because afterwards
                // c->next() gives the old predecessor. Stepping by n walks the ring in its old
                // order until it is back at the start, with each coedge turned once.
                COEDGE* n = c->next();
                c->set_next(c->previous());
                c->set_previous(n);
                c = n;
            } while (c != l->start());
        }
    }
    shape_bridge bridge;
    GProp_GProps volume;
    BRepGProp::VolumeProperties(bridge.shape_of(block.body), volume);
    EXPECT_NEAR(volume.Mass(), -8.0, 1e-9);
}

}  // namespace
