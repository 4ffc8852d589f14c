#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_COEDGE: the geometry-building attribute of a
// coedge (tolerant coedges included), and zm_coedge_details, the record of
// how a coedge lies on its face's surface.
//
// The attribute remembers the coedge's pcurve and sense and its edge's
// curve as they were when it was attached, and keeps whether the pcurve
// agrees with the edge curve and the coedge details until a caller resets
// them.

#include <cstdint>

#include "heal/veviruza/attrib/entgmbld.hpp"
#include "heal/veviruza/attrib/held_geometry_impl.hpp"

class COEDGE;
class CURVE;
class PCURVE;

// How a coedge lies on its surface: along an iso-parameter line or not, on
// which boundary, in which direction, on which kind of surface.
struct zm_coedge_details {
    int iso_kind = 0;  // 0 not an iso line; 1 constant u; 2 constant v
    double iso_value = 0.0;
    int boundary_side = 0;  // 1 high end, 2 low end of the constant parameter
    int end_to_end = 0;     // spans the partner's iso line end to end
    int direction = 0;      // 1 towards decreasing parameter along the line
    int surface_type = -1;  // leaf type id of the face's surface; -1 not set
    int loop_neighbour_count = -1;

    zm_coedge_details() { init(); }
    // Everything but the direction back to "not known".
    void init();
    // The iso-line part only.
    void reset_param_details();

    // An unset record counts as analytic: only a spline is not.
    int is_analytic() const;
    int is_uv() const;
    int is_uv_boun() const;
    int is_end_to_end() const;
};

extern int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_COEDGE_LEVEL = 5;

class ATTRIB_ZM_ENT_GEOMBUILD_COEDGE : public ATTRIB_ZM_ENT_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_GEOMBUILD_COEDGE)
  public:
    // Remembers the coedge's pcurve, sense, edge curve (a use of each
    // geometry) and its face's sense.
    explicit ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(COEDGE* coedge = nullptr);

    COEDGE* coedge() const;
    PCURVE* old_geometry() const { return old_geometry_.get(); }
    int old_sense() const { return old_sense_; }
    CURVE* old_edge_geometry() const { return old_edge_geometry_.get(); }
    PCURVE* new_geometry() const;
    int new_sense() const;

    // The largest distance of the pcurve from the edge curve at its samples
    // (-1 when decided without measuring), and whether it reproduces it.
    double deviation();
    int does_not_deviate() override;
    // Bad when the pcurve does not reproduce the edge curve; while not yet
    // rebuilt, also when the edge deviates from its faces.
    int is_bad() override;
    // The details, computed on first demand (for both coedges of a two-sided
    // edge at once).
    zm_coedge_details get_coedge_details();
    void update_coedge_details();
    int details_computed() const { return details_state_ == 1 ? 1 : 0; }
    // Stores a record as the details (null: an initial record).
    void set_coedge_details(const zm_coedge_details* details);
    // Marks the details not computed.
    void reset_coedge_details();
    int saved_flag() const { return saved_flag_; }

    // Forgets the deviation and the badness; the details stay.
    void reset() override;
    // Change the coedge through the attribute: the attribute is used and
    // its caches forgotten, then the kernel setter runs.
    void set_geometry(PCURVE* pcurve);
    void set_sense(int sense);

    // The new piece gets an attribute of its own, remembering its own copy
    // of this one's old edge curve; a closed old pcurve is given up.
    void split_owner(ENTITY* new_piece) override;

    ZM_HELD_GEOMETRY_FUNCTIONS

  private:
    void forget_before_change();

    zm_held_geometry<PCURVE> old_geometry_;
    int old_sense_ = 0;
    zm_held_geometry<CURVE> old_edge_geometry_;
    int old_face_sense_ = 0;
    double deviation_ = -1.0;
    int deviation_state_ = -1;
    zm_coedge_details details_;
    int details_state_ = -1;
    int marker_a_ = -999;
    std::int64_t marker_b_ = 0;
    int marker_c_[3] = {-999, -999, -999};
    std::int64_t marker_d_ = 0;
    int saved_flag_ = 0;
};

int is_ATTRIB_ZM_ENT_GEOMBUILD_COEDGE(const ENTITY* e);
