#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_FACE: the geometry-building attribute of a face.
// It remembers the surface and sense the face had when it was attached and
// carries the setters through which the engines change them, so that what
// depended on the old surface (on the face's vertices, edges and coedges)
// is forgotten.

#include <cstdint>

#include "heal/veviruza/attrib/entgmbld.hpp"
#include "heal/veviruza/attrib/held_geometry_impl.hpp"

class FACE;
class SURFACE;

extern int ATTRIB_ZM_ENT_GEOMBUILD_FACE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_FACE_LEVEL = 5;

class ATTRIB_ZM_ENT_GEOMBUILD_FACE : public ATTRIB_ZM_ENT_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_GEOMBUILD_FACE)
  public:
    // Remembers the face's surface (a use of it) and sense; the badness
    // starts unknown.
    explicit ATTRIB_ZM_ENT_GEOMBUILD_FACE(FACE* face = nullptr);

    FACE* face() const;
    SURFACE* old_geometry() const { return old_geometry_.get(); }
    int old_sense() const { return old_sense_; }
    SURFACE* new_geometry() const;
    int new_sense() const;
    int saved_flag() const { return saved_flag_; }

    // The diagonal of the face's box, computed once.
    double face_box_size();
    // A fifth of the shortest edge around the face's vertices, computed
    // once; -0.2 (not cached) for a face without vertices.
    double get_face_mov_tol();
    // The largest rebuild tolerance of the face's edges' attributes; 0 when
    // none is larger. Not cached.
    double geombuild_tol();
    // 1 when the face's surface turns its normal across a parameter line,
    // 0 when not, -1 for a face without surface; computed once.
    int is_discontinuous();

    // Forgets the badness; box size, move tolerance and discontinuity stay.
    void reset() override;
    // Resets the attributes of the face's vertices, edges and coedges.
    void reset_dependents();
    void reset_geombuild_tol();
    void reset_coedge_details();
    void set_geometry(SURFACE* surface);
    void set_sense(int sense);

    ZM_HELD_GEOMETRY_FUNCTIONS

  private:
    void forget_before_change();

    zm_held_geometry<SURFACE> old_geometry_;
    int old_sense_ = 0;
    int discontinuity_ = -1;
    double box_size_ = -1.0;
    int markers_[6] = {-999, -999, -999, -999, -999, -999};
    int marker_int_ = 0;
    std::int64_t marker_wide_[2] = {0, 0};
    double move_tol_ = -1.0;
    int saved_flag_ = 0;
};

int is_ATTRIB_ZM_ENT_GEOMBUILD_FACE(const ENTITY* e);
