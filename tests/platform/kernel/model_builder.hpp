#pragma once
// Small models for the kernel's tests. By default they are built from the
// topology classes alone: the faces carry base SURFACEs and the edges base
// CURVEs (no geometric content), the vertices APOINTs at the corners. With
// geometry, the faces carry PLANEs (normals outwards for a solid) and the
// edges STRAIGHTs from their start towards their end, with parameter 0 at
// the start and the arc length as parameter.

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/base/vector_types.hpp"
#include "platform/geom/spline_types.hpp"
#include "platform/kernel/topology.hpp"

namespace kernel_test {

// A polygon of vertex indices, counter-clockwise seen from outside.
using polygon = std::vector<int>;

// One shell of faces on the given corner positions. With `share_edges` the
// faces share edges where one runs a side backwards of another, otherwise
// every face has its own edges and vertices (loose faces).
SHELL* build_shell(const std::vector<QOR::position>& corners, const std::vector<polygon>& faces,
                   bool share_edges, face_sides sides = SINGLE_SIDED, bool with_geometry = false);
// A body of one lump around the shell.
BODY* body_of_shell(SHELL* shell);

// The corners of an axis-aligned block from the origin: the bottom ones
// counter-clockwise from the origin seen from above, then the top ones.
std::vector<QOR::position> block_corners(double dx, double dy, double dz);
// Its faces on those corners: bottom, top, front, right, back, left.
extern const std::vector<polygon> block_faces;

// The topology of an axis-aligned block: 6 faces, 12 edges, 8 vertices.
BODY* make_block(double dx = 1.0, double dy = 1.0, double dz = 1.0);
// The block with planes, straight lines and points.
BODY* make_block_with_geometry(double dx = 1.0, double dy = 1.0, double dz = 1.0);
// The block with its top face removed: an open sheet of 5 faces.
BODY* make_open_block();
// A box whose six faces are loose: one shell, 24 edges, 24 vertices.
BODY* make_loose_box();
// Two unit squares side by side in one body, with coincident but separate
// edges along x = 1.
BODY* make_two_squares_body();
// Two loose square sheets, the second moved by `gap` along y from touching
// the first along x = 1.
std::pair<BODY*, BODY*> make_two_loose_sheets(double gap = 0.0);
// A body with an open wire of two edges and no faces.
BODY* make_wire_body();
// A sheet of nx by ny unit squares sharing their edges, in the xy plane;
// with geometry, each square on a plane of its own.
BODY* make_grid_sheet(int nx, int ny, bool with_geometry = false);

// A bicubic Bezier patch over [0, 1] x [0, 1] in the xy plane whose four
// inner control points rise by `bulge`; owned by the caller.
bs3_surface make_bicubic_patch(double bulge = 0.3);
// A cubic Bezier curve from (0, 0, 0) to (1, 0, 0) on [0, 1]; owned by the
// caller.
bs3_curve make_cubic_curve();

// Deletes a model outside every frame.
void delete_model(ENTITY* e);

// A list of the entities, in order.
ENTITY_LIST entity_list_of(std::initializer_list<ENTITY*> entities);
// A list holding the one entity, for calls that take a list.
ENTITY_LIST one(ENTITY* e);

}  // namespace kernel_test
