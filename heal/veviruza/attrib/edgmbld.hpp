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

    // The largest distance of the edge curve from its faces' surfaces at 21
    // samples; without `full` a lower bound (stops at the first sample off
    // by more than resabs) that is not cached.
    double deviation(int full);
    // The larger distance of the end vertices from the curve; -1 (not
    // cached) when a vertex cannot be projected or, without `full`, the
    // start vertex is already off.
    double deviation_from_vertices(int full);
    int does_not_deviate() override;
    int vertices_do_not_deviate();
    // Computed afresh: a rebuilt edge is bad only when its curve leaves its
    // faces; one not yet rebuilt also when its vertices leave the curve or
    // their faces.
    int is_bad() override;

    // The tangency of the two faces along the edge: the largest and the
    // smallest magnitude of the cross product of their normals at five
    // samples, and whether it stays below the tangency tolerance there.
    int update_edge_data();
    // At level 1 tangent all along the edge, at level 0 somewhere; an edge
    // between two analytic faces is always judged at level 1. 0 for an edge
    // without curve or without a partner coedge.
    int is_tangential(int level);
    // The options of the body's geometry-building aggregate; -1 without it.
    double tang_tol() const;
    double min_spline_tang_tol() const;
    double max_spline_tang_tol() const;
    // Whether a tangential edge between analytic faces is already G1: 1 for
    // an edge that is not such an edge; for one, 1 only when it needs no
    // healing, the solver finds its faces already tangent and the faces'
    // normals agree at every sample within resnor, else 0. Moves nothing.
    int is_analytic_edge_G1_healed();

    // The tolerance within which the edge may be rebuilt: three times its
    // deviation or its stitch gap, kept in the aggregate's range and, above
    // its lower end, at most a tenth of the smaller face box. Cached.
    double geombuild_tol();
    // A fifth of the shortest edge around the edge's ends, cached; the same
    // leaving out the listed edges, not cached (-0.2 when all are).
    double edge_movemnt_tol();
    double get_specific_mov_tol(ENTITY_LIST excluded);

    // The coedge details of the edge's first coedge and of its partner
    // (computed on first demand); a record whose coedge has no attribute is
    // left as passed.
    void get_coedge_details(zm_coedge_details& first, zm_coedge_details& second) const;
    int is_uv_uv() const;
    int is_uv_nonuv() const;
    int is_uv_uv_boun_boun() const;
    int is_isospline() const;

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

    // The new piece gets its own attribute; tangency on both is measured
    // again. Merging combines the tangency data of the two edges.
    void split_owner(ENTITY* new_piece) override;
    void merge_owner(ENTITY* other, int owner_going) override;

    ZM_HELD_GEOMETRY_FUNCTIONS

  private:
    void forget_before_change();
    // The two tangency states from the edge data and the options.
    void tangency_from_edge_data();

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
