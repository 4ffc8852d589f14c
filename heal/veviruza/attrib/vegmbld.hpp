#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_VERTEX: the geometry-building attribute of a
// vertex (tolerant vertices included). It remembers the point and the
// tolerance the vertex had when it was attached, keeps the vertex's
// deviations from its faces and edges and its rebuild tolerance, and
// carries the setter through which the engines move the vertex, so that
// what depended on the old point (on the edges around it and their
// coedges) is forgotten.

#include <cstdint>

#include "heal/veviruza/attrib/entgmbld.hpp"
#include "heal/veviruza/attrib/held_geometry_impl.hpp"

class APOINT;
class VERTEX;

extern int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_TYPE;
inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_VERTEX_LEVEL = 5;

class ATTRIB_ZM_ENT_GEOMBUILD_VERTEX : public ATTRIB_ZM_ENT_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_GEOMBUILD_VERTEX)
  public:
    // Remembers the vertex's point (a use of it) and tolerance; the badness
    // starts unknown.
    explicit ATTRIB_ZM_ENT_GEOMBUILD_VERTEX(VERTEX* vertex = nullptr);

    VERTEX* vertex() const;
    APOINT* old_geometry() const { return old_geometry_.get(); }
    APOINT* new_geometry() const;
    double cached_deviation_from_faces() const { return deviation_from_faces_; }
    double cached_geombuild_tol() const { return geombuild_tol_; }
    double get_tol() const { return tolerance_; }
    void set_tol(double tolerance);
    int get_from_closed_edge_split() const { return from_closed_edge_split_; }
    void set_from_closed_edge_split(int flag);
    int saved_flag() const { return saved_flag_; }

    // Forgets the deviations and the badness; the rebuild tolerance and the
    // tolerance stay.
    void reset() override;
    // Resets the attributes of the edges around the vertex and of each such
    // edge's first coedge and its partner.
    void reset_dependents();
    void reset_geombuild_tol();
    void set_geometry(APOINT* point);

    ZM_HELD_GEOMETRY_FUNCTIONS

  private:
    zm_held_geometry<APOINT> old_geometry_;
    double deviation_from_faces_ = -1.0;
    double deviation_from_edges_ = -1.0;
    int on_faces_ = -1;
    int on_edges_ = -1;
    double geombuild_tol_ = -1.0;
    double tolerance_ = 0.0;
    int markers_[3] = {-999, -999, -999};
    std::int64_t marker_wide_[3] = {0, 0, 0};
    int saved_flag_ = 0;
    int from_closed_edge_split_ = 0;
};

int is_ATTRIB_ZM_ENT_GEOMBUILD_VERTEX(const ENTITY* e);
