#pragma once
// The entity checker: a strict examination of a body (or of any entity
// inside one) for the defects that make a model unusable downstream.
//
// Each finding (CKEN) carries its id (CKID), the entities it concerns, the
// measured value that made it a defect (a distance, an area, a volume, a
// tolerance, a count) and a message. Findings come in a stable order: the
// model's own order of lumps, shells, faces, loops, coedges, edges and
// vertices, each entity's checks in a fixed order.
//
// What is checked:
//   loops       open (a coedge without a successor), links that do not
//               agree (next/previous, owner), consecutive coedges that do
//               not meet, a loop whose polygon crosses itself, an outer
//               loop that runs the wrong way about its face's normal;
//   coedges     partner rings that do not close or leave the edge, two
//               faces of a single-sided shell that use an edge in the same
//               sense (one of them faces the wrong way), pcurves off their
//               edges (compared at equal parameters, as the model holds a
//               pcurve in its edge's parameter), told apart from pcurves
//               that lie along their edges but out of step with the edge's
//               parameter (the parameters need mending, not the geometry);
//   edges       curves off their faces' surfaces beyond the edge tolerance,
//               vertices off the curve ends, and (at level 70) the curve
//               checks of check_status;
//   fits        each measured as its largest deviation, not at a few fixed
//               samples: fitted geometry parts from its partner between the
//               points it was fitted to. A gap is beyond a tolerance when it
//               passes it by more than resabs;
//   shells      a single-sided shell (the boundary of a solid) with edges
//               that only one of its faces uses, and a closed one
//               enclosing a negative volume;
//   tolerances  negative, not finite, or absurd for the model's size (above
//               a tenth of its box diagonal).
//
// Check levels: below 70 the topology and the fit of geometry to topology;
// from 70 also the geometry values themselves (the curve and surface
// checks). The four further switches are kept for callers that set them and
// change nothing: the level alone selects the checks.

#include "platform/base/containers.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/memory.hpp"

class ENTITY;
class BODY;
class FACE;
class ENTITY_LIST;

// Finding ids. The geometry ids map onto check_status values through
// ckid_check_status; the topology ids are this checker's own.
enum CKID : int {
    CKID_close_knots = 43,
    CKID_coincident_ctrlpts = 71,
    CKID_curve_self_intersects = 72,
    CKID_surface_degenerate = 73,
    CKID_surface_self_intersects = 74,
    CKID_bad_range = 75,
    CKID_bad_closure = 77,
    CKID_no_spline_data = 78,
    CKID_irregular = 79,
    CKID_not_g1 = 80,
    CKID_bad_par_intcurve = 81,
    CKID_knot_mult_too_high = 83,
    CKID_bad_degree = 84,
    CKID_too_few_ctrlpts = 85,
    CKID_not_c1 = 86,
    CKID_short_end_leg = 87,
    CKID_edge_off_face = 88,
    CKID_bad_tolerance = 89,
    CKID_vertex_off_edge = 90,
    CKID_pcurve_off_edge = 91,
    CKID_open_loop = 101,
    CKID_loop_links = 102,
    CKID_coedges_apart = 103,
    CKID_partner_ring = 104,
    CKID_coedge_sense = 105,
    CKID_loop_backwards = 106,
    CKID_loop_self_intersects = 107,
    CKID_shell_inside_out = 108,
    CKID_missing_geometry = 109,
    CKID_check_raised = 110,
    CKID_loops_cross = 111,
    CKID_open_shell = 112,
    CKID_pcurve_out_of_step = 113,
    // A mark the checker records for itself; never handed to callers.
    CKID_mark = 131,
};

// The check_status a finding id stands for; -1 for the topology ids.
int ckid_check_status(CKID id);

class CKEN : public QOR::QOR_heap {
  public:
    CKEN(CKID id, std::initializer_list<ENTITY*> entities, double value, std::string message);
    virtual ~CKEN() = default;

    virtual CKID get_id() const { return id_; }
    int get_nentities() const { return static_cast<int>(entities_.size()); }
    ENTITY* get_entity(int i) const;
    // The measured value: what was found, in model units (a count for the
    // counting findings).
    double get_value() const { return value_; }
    const std::string& get_message() const { return message_; }

  private:
    CKID id_;
    qstd::qor_vector<ENTITY*> entities_;
    double value_;
    std::string message_;
};

class CHECK_ENTITY : public QOR::QOR_heap {
  public:
    explicit CHECK_ENTITY(ENTITY* entity);
    CHECK_ENTITY(const CHECK_ENTITY&) = delete;
    CHECK_ENTITY& operator=(const CHECK_ENTITY&) = delete;
    virtual ~CHECK_ENTITY();

    outcome set_check_level(int level);
    int get_check_level() const { return level_; }
    // Stop at the first finding.
    outcome set_check_abort(bool stop);
    void set_switch_a(int value) { switches_[0] = value; }
    void set_switch_b(int value) { switches_[1] = value; }
    void set_switch_c(int value) { switches_[2] = value; }
    void set_switch_d(int value) { switches_[3] = value; }

    // Runs the checks afresh. Fails only when the checks cannot run (no
    // entity, an interrupt); defects are findings, not failures. `found`
    // receives each entity a finding names first, once.
    outcome compute(ENTITY_LIST* found = nullptr, void* = nullptr, int = 0);

    int get_problem_count() const { return static_cast<int>(problems_.size()); }
    // Owned by the checker, valid until the next compute or its end.
    const CKEN* get_problem(int i) const;

  private:
    void clear();

    ENTITY* entity_;
    int level_ = 60;
    bool abort_ = false;
    int switches_[4] = {0, 0, 0, 0};
    qstd::qor_vector<CKEN*> problems_;
};

// Whether a loop of the face has a polygon that crosses itself: the
// checker's loop finding alone, without the face's other checks, for an
// operation that must choose between shapes of a loop.
bool face_loop_crosses_itself(FACE* face);

// The form the repair engine's pre-check uses: the same checker on a body.
class TRV_CHECK_ENTITY : public CHECK_ENTITY {
  public:
    explicit TRV_CHECK_ENTITY(BODY* body);
};
