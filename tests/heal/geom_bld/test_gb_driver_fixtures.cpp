/*
 * Builds the bodies for the geometry-building tests, changes and measures them, and looks after
 * their lifetime. Shapes are modelled with Open CASCADE, written to a temporary BREP file and read
 * back through the exchange reader, so the tests work on imported bodies. The helpers that move a
 * plane or a vertex replace one geometry entity and leave its neighbours as they are, which gives
 * the rebuild something to repair. A body belongs to the caller until it is handed to `keep` or
 * `prepared`; the fixture then deletes it, before healing is shut down.
 */
#include "tests/heal/geom_bld/test_gb_driver_fixtures.hpp"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/hmaster.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace gb_test {

namespace {

// Each test runs as a process of its own, in parallel: the file is named
// after the process.
BODY* read_shape(const TopoDS_Shape& shape, const std::string& name) {
    const std::string path =
        (std::filesystem::path(testing::TempDir()) / (std::to_string(::getpid()) + "_" + name))
            .string();
    BRepTools::Write(shape, path.c_str());
    ENTITY_LIST bodies = read_bodies(path);
    // Removed before the result is looked at, so the early return below leaves no file behind.
    std::filesystem::remove(path);
    // A shape must come back as exactly one body. Otherwise whatever was read is deleted and the
    // caller gets null.
    if (bodies.iteration_count() != 1) {
        for (int i = 0; i < bodies.count(); ++i) {
            kernel_test::delete_model(bodies[i]);
        }
        return nullptr;
    }
    return static_cast<BODY*>(bodies.first());
}

// The plane's own normal is turned round where the face is reversed. The face must lie on a plane,
// as the cast is not checked.
QOR::vector outward_normal(FACE* f) {
    auto* p = static_cast<PLANE*>(f->geometry());
    return f->sense() == REVERSED ? -p->normal() : QOR::vector(p->normal());
}

}  // namespace

BODY* make_box(double dx, double dy, double dz) {
    return read_shape(BRepPrimAPI_MakeBox(dx, dy, dz).Shape(), "box.brep");
}

BODY* make_cylinder(double r, double h) {
    return read_shape(BRepPrimAPI_MakeCylinder(r, h).Shape(), "cylinder.brep");
}

BODY* make_cone(double r, double h) {
    // A top radius of 0 closes the cone in an apex at (0, 0, h).
    return read_shape(BRepPrimAPI_MakeCone(r, 0.0, h).Shape(), "cone.brep");
}

BODY* make_sphere(double r) {
    return read_shape(BRepPrimAPI_MakeSphere(r).Shape(), "sphere.brep");
}

// With len 4 and r 1 the outline runs from (0, -1) to (4, -1), round through (5, 0) to (4, 1),
// back to (0, 1) and round through (-1, 0). The arcs are centred between the ends of the lines, so
// lines and arcs meet tangentially.
BODY* make_slot(double len, double r, double h) {
    const gp_Pnt a(0, -r, 0), b(len, -r, 0), c(len, r, 0), d(0, r, 0);
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(a, b).Edge());
    wire.Add(
        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(b, gp_Pnt(len + r, 0, 0), c).Value()).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(c, d).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(d, gp_Pnt(-r, 0, 0), a).Value()).Edge());
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(wire.Wire()).Face();
    return read_shape(BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, h)).Shape(), "slot.brep");
}

BODY* make_filleted_block(double dx, double dy, double dz, double r) {
    // With both radii equal the arc touches the two sides instead of crossing them.
    return make_rounded_block(dx, dy, dz, r, r);
}

// For dx = dy = 10, r = 1 and arc radius 1.25, `past` is 0.75: the arc runs from (10, 9.75) to
// (9.75, 10) about the axis at (9, 9).
BODY* make_rounded_block(double dx, double dy, double dz, double r, double arc_radius) {
    // The arc about the fillet's axis meets x = dx and y = dy where it
    // crosses them, sqrt(R^2 - r^2) beyond the fillet's lines of contact.
    const double past = std::sqrt(std::max(0.0, arc_radius * arc_radius - r * r));
    // Offset in x and y of the arc's middle, which lies at 45 degrees from the axis.
    const double c = arc_radius * std::sqrt(0.5);
    const gp_Pnt a(0, 0, 0), b(dx, 0, 0), d(dx, dy - r + past, 0), mid(dx - r + c, dy - r + c, 0),
        e(dx - r + past, dy, 0), f(0, dy, 0);
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(a, b).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(b, d).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(d, mid, e).Value()).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(e, f).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(f, a).Edge());
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(wire.Wire()).Face();
    return read_shape(BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, dz)).Shape(), "rounded_block.brep");
}

BODY* make_cylinder_at(double r, double h, const QOR::position& base) {
    const gp_Ax2 axis(gp_Pnt(base.x(), base.y(), base.z()), gp_Dir(0, 0, 1));
    return read_shape(BRepPrimAPI_MakeCylinder(axis, r, h).Shape(), "cylinder_at.brep");
}

// The corners are given once each, since the polygon is closed here. They must lie in one plane
// that isn't parallel to z, the direction of the extrusion.
BODY* make_prism(const std::vector<QOR::position>& corners, double h) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const QOR::position& p : corners) {
        polygon.Add(gp_Pnt(p.x(), p.y(), p.z()));
    }
    polygon.Close();
    const TopoDS_Face base = BRepBuilderAPI_MakeFace(polygon.Wire()).Face();
    return read_shape(BRepPrimAPI_MakePrism(base, gp_Vec(0, 0, h)).Shape(), "prism.brep");
}

// Takes over both bodies and returns the first with the second's lumps behind its own. If either
// is null the other is deleted, so a failed read leaks nothing. The first body must have a lump.
BODY* join_lumps(BODY* first, BODY* second) {
    if (first == nullptr || second == nullptr) {
        delete_body(first);
        delete_body(second);
        return nullptr;
    }
    LUMP* moved = second->lump();
    // The lumps are detached before the second body is deleted, or they would go with it.
    second->set_lump(nullptr);
    for (LUMP* l = moved; l != nullptr; l = l->next()) {
        l->set_body(first);
    }
    LUMP* last = first->lump();
    while (last->next() != nullptr) {
        last = last->next();
    }
    last->set_next(moved);
    delete_body(second);
    return first;
}

// The block is centred at the origin and stays the first lump, the cube the second; tests reach
// the cube through the first lump's `next`.
BODY* make_block_and_cube(double outer, double inner, const QOR::position& centre) {
    const double h = outer / 2.0;
    const double s = inner / 2.0;
    BODY* block =
        read_shape(BRepPrimAPI_MakeBox(gp_Pnt(-h, -h, -h), gp_Pnt(h, h, h)).Shape(), "block.brep");
    BODY* cube =
        read_shape(BRepPrimAPI_MakeBox(gp_Pnt(centre.x() - s, centre.y() - s, centre.z() - s),
                                       gp_Pnt(centre.x() + s, centre.y() + s, centre.z() + s))
                       .Shape(),
                   "cube.brep");
    return join_lumps(block, cube);
}

void delete_body(BODY* body) {
    if (body != nullptr) {
        kernel_test::delete_model(body);
    }
}

// The normal must have unit length, as the difference is held against 1e-9. Without a match the
// result is null.
FACE* plane_face_with_normal(BODY* body, const QOR::vector& normal) {
    ENTITY_LIST faces;
    get_faces(body, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (is_PLANE(f->geometry()) && (outward_normal(f) - normal).len() < 1e-9) {
            return f;
        }
    }
    return nullptr;
}

void move_plane(FACE* face, const QOR::vector& offset) {
    auto* p = static_cast<PLANE*>(face->geometry());
    // The normal is kept, so the face's sense stays right. Edges and vertices remain on the old
    // plane.
    face->set_geometry(new PLANE(p->root_point() + offset, p->normal()));
}

VERTEX* vertex_nearest(BODY* body, const QOR::position& p) {
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    VERTEX* best = nullptr;
    double nearest = std::numeric_limits<double>::max();
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        const double d = QOR::distance(v->geometry()->coords(), p);
        // With a strict comparison the first of several equally near vertices wins; a body without
        // vertices gives null.
        if (d < nearest) {
            nearest = d;
            best = v;
        }
    }
    return best;
}

// The curves of the edges at the vertex are not touched, so they may no longer pass through it.
void move_vertex(VERTEX* v, const QOR::position& p) {
    v->set_geometry(new APOINT(p));
}

double body_volume(BODY* body) {
    double volume = 0.0;
    const outcome result =
        api_body_mass_pr(body, QOR::position(0, 0, 0), QOR::z_axis, 2, 1e-6, volume);
    EXPECT_TRUE(result.ok()) << result.message();
    return volume;
}

int checker_faults(BODY* body) {
    CHECK_ENTITY check(body);
    EXPECT_TRUE(check.compute().ok());
    return check.get_problem_count();
}

void gb_test_base::SetUp() {
    // A failure here is fatal, so the test body is not run without healing.
    ASSERT_EQ(initialize_healing(), 1);
}

void gb_test_base::TearDown() {
    // The bodies go first, while healing is still running, because they may still carry its
    // attributes.
    for (BODY* b : bodies_) {
        delete_body(b);
    }
    terminate_healing();
}

BODY* gb_test_base::keep(BODY* b) {
    // A body handed in twice is stored once, so it isn't deleted twice. Null is passed through for
    // the test to assert on.
    if (b != nullptr && std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) {
        bodies_.push_back(b);
    }
    return b;
}

BODY* gb_test_base::prepared(BODY* b) {
    if (keep(b) != nullptr) {
        EXPECT_EQ(zm_attach_healing_attribs(b), 1);
        // The aggregate comes from the call above, so the two steps can't change places.
        find_aggr_geombuild(b)->attach_all_entity_attribs();
    }
    return b;
}

}  // namespace gb_test
