#pragma once
// Whether a point lies on an engine face within its boundary (on the
// boundary counts), the point being within tol of the face's surface.

#include <BRepTopAdaptor_FClass2d.hxx>
#include <TopoDS_Face.hxx>

#include <memory>

#include "platform/base/vector_types.hpp"

class surface;

namespace intersect_internal {

bool point_on_face(const TopoDS_Face& face, const QOR::position& p, double tol);

// The same for many points on one face. The face's boundary classifier is
// built once, and a point reaches the face's parameters through our own
// surface when the engine face shares its parametrisation (the bridge's
// faces do where the image keeps our parameters); otherwise each point
// goes through the engine's projection and classifier as above. Building
// one costs about a classification; each point after that is a projection
// onto our surface and a walk round the boundary polygon.
class face_point_classifier {
  public:
    // `ours` is the surface the face was made from, null when unknown.
    face_point_classifier(const TopoDS_Face& face, const surface* ours, double tol);
    face_point_classifier(const face_point_classifier&) = delete;
    face_point_classifier& operator=(const face_point_classifier&) = delete;

    bool on_face(const QOR::position& p) const;

  private:
    TopoDS_Face face_;
    const surface* ours_;
    double tol_;
    std::unique_ptr<BRepTopAdaptor_FClass2d> boundary_;
};

}  // namespace intersect_internal
