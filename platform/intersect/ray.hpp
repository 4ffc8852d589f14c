#pragma once
// Rays and their hits on surface values.
//
// A ray starts at its root and runs along its direction. Its radius is the
// distance within which it counts as touching; hits behind the root by no
// more than the radius are kept (param >= -radius). Surfaces are taken
// unbounded here (a spline over its own range): the faces that bound them
// are the business of the body-level ray test.

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

class surface;

class ray {
  public:
    // radius <= 0 means 10 x resabs; hits_wanted 0 means every hit.
    ray(const QOR::position& root, const QOR::unit_vector& direction, double radius = -1.0,
        int hits_wanted = 1);

    const QOR::position& root_point() const { return root_; }
    const QOR::unit_vector& direction() const { return direction_; }
    double radius() const { return radius_; }
    int hits_wanted() const { return hits_wanted_; }
    QOR::position point_at(double param) const { return root_ + direction_ * param; }

  private:
    QOR::position root_;
    QOR::unit_vector direction_;
    double radius_;
    int hits_wanted_;
};

// Where the ray meets the surface.
enum class ray_hit_kind { crossing = 0, tangent = 1 };

struct ray_hit {
    double param = 0.0;  // the distance along the ray
    QOR::position point;
    QOR::par_pos uv;  // on the surface value
    ray_hit_kind kind = ray_hit_kind::crossing;
};

// The hits of the ray on the surface in increasing param, at most
// hits_wanted of them; hits closer together than the radius are one.
// Planes and spheres are solved in closed form, other kinds through the
// geometry engine.
qstd::qor_vector<ray_hit> ray_surface_hits(const ray& r, const surface& s);
