#pragma once
// Areas and volumes of engine shapes made by the shape bridge, with every
// engine failure raised as a mass-property error. A face that goes round a
// period of its surface without a seam, or over a pole without an edge
// there, is measured whole (with_faces_closed_in_parameters).

#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

namespace intersect_internal {

// The sum of the faces' signed areas (a face's sign as ent_area_prop).
double signed_area(const TopoDS_Shape& faces, double accuracy);
// The signed volume a closed shape encloses: positive for outward faces.
// `centre`, when given, receives the centre of mass.
double signed_volume(const TopoDS_Shape& solid, double accuracy, gp_Pnt* centre = nullptr);

}  // namespace intersect_internal
