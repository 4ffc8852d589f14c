#pragma once
// Small models made with the exchange engine and written to temporary files,
// and the bodies read from them (deleted at the end of the test).

#include <string>

#include "platform/exchange/exchange.hpp"

namespace exchange_test {

// Each answers the path of a file written under the test's temporary folder.
std::string box_file(const std::string& name);              // 10 x 20 x 30 block
std::string sphere_file(const std::string& name);           // seam and two poles
std::string loose_box_faces_file(const std::string& name);  // six faces sharing nothing
std::string two_boxes_sharing_a_face_file(const std::string& name);
std::string lone_edge_and_vertex_file(const std::string& name);
std::string tolerant_box_file(const std::string& name, double tolerance);
// Half a disc of radius 2 whose arc runs over [2 pi, 3 pi] of its circle,
// the pcurve a circle too.
std::string late_arc_face_file(const std::string& name);
// A patch u in [0, pi], v in [4, 4.4] of a torus whose tube (radius 10)
// crosses its axis (major radius 9).
std::string apple_torus_face_file(const std::string& name);
// A patch u in [-0.5, 0.5], v in [0, 2] of a cylinder of radius 1: it
// straddles the start of the surface's period without a seam.
std::string straddling_cylinder_patch_file(const std::string& name);
// The 10 x 10 square with an internal edge from the middle of one side
// halfway in.
std::string internal_edge_face_file(const std::string& name);
// The 10 x 10 square whose bottom edge has its pcurve in [0, 1], not in the
// edge's range [0, 10].
std::string unranged_pcurve_face_file(const std::string& name);
// The side of a cylinder (radius 1, height 2) whose wire lists its edges
// bottom circle, seam down, top circle, seam up: taking each edge's first
// successor in the list returns down the seam before the top circle.
std::string reordered_cylinder_side_file(const std::string& name);
// The side of a cylinder (radius 1, height 2) whose bottom circle's pcurve
// on it has a pole that is not a number: the engine holds such a curve as
// the file gives it.
std::string unnumbered_pole_cylinder_file(const std::string& name);
// The 10 x 10 square whose bottom edge's pcurve is a quadratic spline with
// knots 0, 1e-11 and 10 (multiplicities 3, 1, 3): distinct for the engine,
// closer than a spline's usual knot tolerance.
std::string close_knots_face_file(const std::string& name);
// The side of a cylinder (radius 1, height 2) without pcurves, as files
// that give edges by their 3-D curves alone hold it; turned over when asked.
std::string pcurveless_cylinder_side_file(const std::string& name, bool reversed);
// Half the side of a cylinder of radius 1 (u in [0, pi]) between the
// circle at z = -slope - 1 and the ellipse z = slope cos u where a slanted
// plane cuts it, its edges given by their 3-D curves alone.
std::string pcurveless_slanted_cylinder_patch_file(const std::string& name, double slope);
// The 10 x 20 x 30 block with one face turned inside out, as STEP.
std::string flipped_face_box_step_file(const std::string& name);
std::string text_file(const std::string& name, const std::string& text);

// The coedges of the entity, each checked to end where its successor starts.
int chained_coedges(ENTITY* owner);

struct read_result {
    explicit read_result(const std::string& path);
    ~read_result();
    read_result(const read_result&) = delete;
    read_result& operator=(const read_result&) = delete;

    ENTITY_LIST bodies;
    exchange_read_report report;
};

}  // namespace exchange_test
