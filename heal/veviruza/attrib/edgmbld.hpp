#pragma once
// ATTRIB_ZM_ENT_GEOMBUILD_EDGE: the geometry-building attribute of an edge
// (tolerant edges included). It remembers the curve and sense the edge had
// when it was attached and keeps the caches that geometry building asks
// for: the edge's deviation from its faces and from its vertices, the
// tangency of its two faces along it, and its rebuild and movement
// tolerances. Setting the edge's curve or sense through it forgets what
// depended on the old geometry, here and on the edge's vertices and
// coedges.

#include "heal/veviruza/attrib/cegmbld.hpp"
#include "heal/veviruza/attrib/entgmbld.hpp"
#include "heal/veviruza/attrib/held_geometry_impl.hpp"
#include "heal/veviruza/attrib/ntq_records.hpp"

class CURVE;
class EDGE;

extern int ATTRIB_ZM_ENT_GEOMBUILD_EDGE_TYPE;
inline constexpr int ATTRIB_ZM_ENT_GEOMBUILD_EDGE_LEVEL = 5;

class ATTRIB_ZM_ENT_GEOMBUILD_EDGE : public ATTRIB_ZM_ENT_GEOMBUILD_BASE {
    ATTRIB_ZM_FUNCTIONS(ATTRIB_ZM_ENT_GEOMBUILD_EDGE)
  public:
    // Remembers the edge's curve (taking a use of it) and sense; the
    // badness starts unknown.
    explicit ATTRIB_ZM_ENT_GEOMBUILD_EDGE(EDGE* edge = nullptr);

    EDGE* edge() const;
    CURVE* old_geometry() const { return old_geometry_.get(); }
    int old_sense() const { return old_sense_; }
    CURVE* new_geometry() const;
    int new_sense() const;

    // The cached values, -1 while not known.
    double cached_deviation() const { return deviation_; }
    double cached_vertex_deviation() const { return vertex_deviation_; }
    edge_data_struct get_edge_data() const { return edge_data_; }
    double cached_geombuild_tol() const { return geombuild_tol_; }
    int saved_flag() const { return saved_flag_; }

    // The tangency of the two faces along the edge at `level` (1: all along
    // it, 0: somewhere): 0 for an edge without curve or without a partner
    // coedge; otherwise the cached state, -1 while the tangency has not
    // been measured (the measurement comes with the edge geometry checks).
    int is_tangential(int level);
    // Whether a tangential edge between analytic faces has been made G1: -1
    // (not known) until the analytic solver can judge it.
    int is_analytic_edge_G1_healed();
    // The coedge details of the edge's first coedge and of its partner from
    // their attributes; a record whose coedge has no attribute is left as
    // passed.
    void get_coedge_details(zm_coedge_details& first, zm_coedge_details& second) const;

    // Forgets the deviations and the badness and drops the edge's cached
    // box and parameter range; tangency data and tolerances stay.
    void reset() override;
    // Resets the attributes of the edge's vertices and of its two coedges.
    void reset_dependents();
    // Sets the edge's sense again (dropping its stored range) and clears its
    // box.
    void reset_box_and_param_range();
    void reset_geombuild_tol();
    void reset_tangency_details();
    // Change the edge through the attribute: the attribute is used, its
    // caches and its dependants' are forgotten, then the kernel setter runs.
    void set_geometry(CURVE* curve);
    void set_sense(int sense);

    ZM_HELD_GEOMETRY_FUNCTIONS

  private:
    void forget_before_change();

    zm_held_geometry<CURVE> old_geometry_;
    int old_sense_ = 0;
    double deviation_ = -1.0;
    double vertex_deviation_ = -1.0;
    edge_data_struct edge_data_;
    int deviation_state_ = -1;
    int vertex_deviation_state_ = -1;
    int tangency_level0_ = -1;
    int tangency_level1_ = -1;
    double geombuild_tol_ = -1.0;
    double movement_tol_ = -1.0;
    int marker_a_ = -999;
    int marker_b_ = -999;
    double marker_c_ = -100.0;
    int saved_flag_ = 0;
};

int is_ATTRIB_ZM_ENT_GEOMBUILD_EDGE(const ENTITY* e);
