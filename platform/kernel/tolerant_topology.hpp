#pragma once
// Tolerant topology: TEDGE, TCOEDGE and TVERTEX, level-2 subclasses of EDGE,
// COEDGE and VERTEX that carry a tolerance, and the replacements between
// exact and tolerant entities.

#include "platform/base/optional.hpp"
#include "platform/kernel/topology.hpp"

class TEDGE : public EDGE {
    ENTITY_FUNCTIONS(TEDGE)
    ENTITY_PERSISTENCE_FUNCTIONS(TEDGE)
  public:
    // A negative tolerance means "not known yet" and marks it for update.
    TEDGE(VERTEX* start = nullptr, VERTEX* end = nullptr, CURVE* curve = nullptr,
          sense_type sense = FORWARD, EDGE_cvty convexity = cvty_unknown, double tolerance = -1.0);

    // The tolerance; while it is marked for update, the stored value is
    // answered until update_tolerances (tolerance_geometry.hpp) measures it
    // on the geometry.
    double get_tolerance() const { return tolerance_; }
    void set_tolerance(double tolerance);
    int get_update() const { return update_; }
    // 1 marks the tolerance for recomputation.
    void set_update(int update);
    void dump_fields(model_dump_writer& out) const override;

  private:
    double tolerance_ = -1.0;
    int update_ = 0;
};

class TCOEDGE : public COEDGE {
    ENTITY_FUNCTIONS(TCOEDGE)
    ENTITY_PERSISTENCE_FUNCTIONS(TCOEDGE)
  public:
    explicit TCOEDGE(EDGE* edge = nullptr, sense_type sense = FORWARD, COEDGE* previous = nullptr,
                     COEDGE* next = nullptr);

    // The 3D curve of the pcurve on its face, held with a use.
    CURVE* get_3D_curve() const { return curve_3d_; }
    void set_3D_curve(CURVE* curve);
    // Drops the 3D curve so that it is made again from the pcurve.
    void reset_3D_curve() { set_3D_curve(nullptr); }
    void lose() override;
    void dump_fields(model_dump_writer& out) const override;

  private:
    CURVE* curve_3d_ = nullptr;
};

class TVERTEX : public VERTEX {
    ENTITY_FUNCTIONS(TVERTEX)
    ENTITY_PERSISTENCE_FUNCTIONS(TVERTEX)
  public:
    explicit TVERTEX(APOINT* point = nullptr, double tolerance = -1.0);

    double get_tolerance() const override { return tolerance_; }
    void set_tolerance(double tolerance);
    int get_update() const { return update_; }
    void set_update(int update);
    void dump_fields(model_dump_writer& out) const override;

  private:
    double tolerance_ = -1.0;
    int update_ = 0;
};

inline bool is_TEDGE(const ENTITY* e) {
    return is_entity_type(e, 2, TEDGE_TYPE);
}
inline bool is_TCOEDGE(const ENTITY* e) {
    return is_entity_type(e, 2, TCOEDGE_TYPE);
}
inline bool is_TVERTEX(const ENTITY* e) {
    return is_entity_type(e, 2, TVERTEX_TYPE);
}

// Replacements. The new entity takes over every link of the old one (its
// coedges, vertex links, parameter range, geometry uses) and its attributes,
// which are told through replace_owner; the old entity is then lost. The int
// flags are accepted as the component passes them and have no behaviour yet:
// replace_tedge_with_edge is called with (0, 0) and (0, 1),
// replace_tvertex_with_vertex with 0, replace_edge_with_tedge with
// (1, tangential, out, deviation or none, 0 or 1, -1.0, 0, 1, -1.0).
void replace_tedge_with_edge(TEDGE* tedge, EDGE*& edge, int keep_range = 0, int check = 0);
void replace_tvertex_with_vertex(TVERTEX* tvertex, VERTEX*& vertex, int check = 0);
// Answers 1 on success; a failure is answered, not raised.
// The edge's coedges stay as they are.
int replace_edge_with_tedge(EDGE* edge, int update, int tangential, TEDGE*& tedge,
                            QOR::optional<double> deviation = QOR::optional<double>(),
                            int use_deviation = 0, double tol = -1.0, int keep_geometry = 0,
                            int check = 1, double max_tol = -1.0);
int replace_vertex_with_tvertex(VERTEX* vertex, TVERTEX*& tvertex);

// Non-zero when the entity has tolerant edges or vertices: `edge_tol` and
// `vertex_tol` receive the largest of each (-1 when none).
int max_tolerance(ENTITY* e, double& edge_tol, double& vertex_tol);
// Raises the glue values of `keep` to at least those of `lost`.
void increase_known_tolerances(EDGE* keep, EDGE* lost);
