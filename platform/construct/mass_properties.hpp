#pragma once
// Mass and area properties of bodies and faces.
//
// Measures are signed: a volume is positive for a closed shell whose faces
// point outwards, an area positive for a face whose outer loop runs
// counter-clockwise about its normal. Accuracies are relative; the
// integration meets or betters them. Failures are the intersector's
// mass-property errors (get_intersct_massprop_errmod).

#include "platform/base/errors.hpp"
#include "platform/base/vector_types.hpp"

class ENTITY;
class BODY;

class TRV_MASSPROP {
  public:
    // A body or a face; anything else fails at compute time.
    void set_data(ENTITY* entity) {
        entity_ = entity;
        area_ = volume_ = 0.0;
    }
    void set_accuracy(double accuracy) { accuracy_ = accuracy; }
    double get_accuracy() const { return accuracy_; }

    // The signed area of the face, or the sum of the body's faces'.
    outcome compute_area();
    // The signed volume of the body's lumps. While the option
    // "healer_special" is on, an inside-out solid (signed volume below
    // -resabs) fails with INSIDE_OUT (8) and a body with an open shell with
    // OPEN_SHELL (10); while it is off an open shell adds nothing and the
    // signed volume comes back.
    outcome compute_volume();

    double get_area() const { return area_; }
    double get_volume() const { return volume_; }

  private:
    ENTITY* entity_ = nullptr;
    double accuracy_ = 0.001;
    double area_ = 0.0;
    double volume_ = 0.0;
};

// The body's signed volume (selection 2 and above include it; the root and
// axis choose only the frame, which does not change the volume). The
// centroid is written when asked for and the volume is not 0.
outcome api_body_mass_pr(BODY* body, const QOR::position& root, const QOR::unit_vector& axis,
                         int selection, double accuracy, double& volume,
                         QOR::position* centroid = nullptr);

// The face's signed area (callers take its size).
outcome api_ent_area(ENTITY* face, double accuracy, double& area);
