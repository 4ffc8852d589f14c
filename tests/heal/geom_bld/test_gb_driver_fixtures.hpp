#pragma once
// Solids for the geometry-building tests, made with the exchange engine and
// read back through the exchange layer, with the small edits the tests make
// to them: a face's surface moved, an edge made tolerant, a vertex moved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/vector_types.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology.hpp"

namespace gb_test {

// Each answers a body the caller deletes with delete_body (null when the
// file could not be read).
BODY* make_box(double dx, double dy, double dz);
// The cylinder about z of radius r from z = 0 to z = h: two plane caps,
// the side with its seam.
BODY* make_cylinder(double r, double h);
// The cone about z over the disc of radius r at z = 0 with its apex at
// z = h.
BODY* make_cone(double r, double h);
BODY* make_sphere(double r);
// The slot prism from z = 0 to z = h: two half cylinders of radius r about
// (0, 0) and (len, 0) joined by the planes y = r and y = -r, tangent to
// both along their edges.
BODY* make_slot(double len, double r, double h);
// The block from the origin to (dx, dy, dz) whose vertical edge at x = dx,
// y = dy is rounded by a cylinder of radius r, tangent to the faces
// x = dx and y = dy along its two straight edges.
BODY* make_filleted_block(double dx, double dy, double dz, double r);
// The same block with its corner rounded by an arc of radius R >= r about
// that fillet's axis: it meets the faces x = dx and y = dy at the angle
// whose cosine is r / R, a sharp edge for R > r.
BODY* make_rounded_block(double dx, double dy, double dz, double r, double arc_radius);
// The cylinder of radius r about the vertical line through `base`, from
// base up by h.
BODY* make_cylinder_at(double r, double h, const QOR::position& base);
// The prism over the closed polygon of the corners (in one horizontal
// plane), from there up by h.
BODY* make_prism(const std::vector<QOR::position>& corners, double h);
// The second body's lumps become the first body's last ones; the second
// body goes. Null (both deleted) when either is null.
BODY* join_lumps(BODY* first, BODY* second);
// A block of the given size about the origin with a cube of side `inner`
// about `centre` as a second lump, modelled as a solid of its own.
BODY* make_block_and_cube(double outer, double inner, const QOR::position& centre);
void delete_body(BODY* body);

// The plane face whose outward normal is `normal`.
FACE* plane_face_with_normal(BODY* body, const QOR::vector& normal);
// Moves the face's plane by `offset` (a new surface entity).
void move_plane(FACE* face, const QOR::vector& offset);
VERTEX* vertex_nearest(BODY* body, const QOR::position& p);
void move_vertex(VERTEX* v, const QOR::position& p);
double body_volume(BODY* body);
// The number of faults the entity checker finds in the body.
int checker_faults(BODY* body);

// Starts the component for a test and deletes the bodies it keeps.
class gb_test_base : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    BODY* keep(BODY* b);
    // Keeps the body and marks it for geometry building with every entity
    // attribute attached, as the rebuild finds a body after the analytic
    // solver.
    BODY* prepared(BODY* b);

  private:
    std::vector<BODY*> bodies_;
};

}  // namespace gb_test
