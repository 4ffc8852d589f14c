#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_VERTEX: the geometry-building attribute of a
// vertex (tolerant vertices included). It remembers the point and the
// tolerance the vertex had when it was attached, keeps the vertex's
// deviations from its faces and edges and its rebuild tolerance, and
// carries the setter through which the engines move the vertex, so that
// what depended on the old point (on the edges around it and their
// coedges) is forgotten.

#include <cstdint>

#include "platform/base/containers.hpp"
#include "platform/base/vector_types.hpp"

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

    // The largest distance of the vertex's point from the surfaces of the
    // faces around it (-1 when a projection failed). Without `full` the scan
    // stops at the first face farther than resabs and nothing is cached.
    double deviation_from_faces(int full);
    // The largest distance from the curves of the shared edges around it (0
    // without one), always over all of them, and cached.
    double deviation_from_edges(int full);
    // From the faces; with `full`, or when on them, also from the edges.
    double deviation(int full);
    int does_not_deviate_from_faces();
    int does_not_deviate_from_edges();
    int does_not_deviate() override;
    int is_bad() override;
    // The smaller of a third of the shortest edge around the vertex and
    // three times its deviations (at least its edges' rebuild tolerances);
    // negative, and computed again next time, for a vertex without edges.
    double geombuild_tol();
    // The points the vertex stands for (owned by the attribute), built on
    // first use: its own point, then the ends of its edges' curves that lie
    // farther than resabs from it.
    const qstd::qor_vector<QOR::position>& get_vertex_positions();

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
    qstd::qor_vector<QOR::position> positions_;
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

// The points a vertex stands for, as get_vertex_positions builds them.
qstd::qor_vector<QOR::position> zm_vertex_position_set(VERTEX* vertex);
