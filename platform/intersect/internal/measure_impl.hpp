#pragma once
// Areas and volumes of engine shapes made by the shape bridge, with every
// engine failure raised as a mass-property error. A face that goes round a
// period of its surface without a seam, or over a pole without an edge
// there, is measured whole (with_faces_closed_in_parameters).

#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

namespace intersect_internal {

// The sum of the faces' areas as the engine signs them. `closed_against_loops`,
// when given, counts the faces whose lone loop round a period could only be
// closed on its right (with_faces_closed_in_parameters).
double signed_area(const TopoDS_Shape& faces, double accuracy, int* closed_against_loops = nullptr);
// The signed volume a closed shape encloses: positive for outward faces.
// `centre`, when given, receives the centre of mass.
double signed_volume(const TopoDS_Shape& solid, double accuracy, gp_Pnt* centre = nullptr);

}  // namespace intersect_internal
