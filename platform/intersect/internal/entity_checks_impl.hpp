#pragma once
// The pieces of one entity-checker run: where findings go, and the checks
// on each kind of entity.

#include <string>

#include "platform/base/containers.hpp"
#include "platform/intersect/entity_checker.hpp"

class FACE;
class LOOP;
class EDGE;
class VERTEX;
class LUMP;
class SHELL;

namespace intersect_internal {

class finding_sink {
  public:
    finding_sink(qstd::qor_vector<CKEN*>& out, bool stop_at_first, double model_size)
        : out_(out), stop_(stop_at_first), model_size_(model_size) {}
    void add(CKID id, std::initializer_list<ENTITY*> entities, double value, std::string message);
    bool done() const { return stop_ && !out_.empty(); }
    // The diagonal of the checked model's box.
    double model_size() const { return model_size_; }

  private:
    qstd::qor_vector<CKEN*>& out_;
    bool stop_;
    double model_size_;
};

// The distance an edge's (a vertex's) geometry may keep from what it
// bounds or lies on: its own tolerance (none for an exact edge) and resabs
// beyond it, the distance below which two positions are one. A gap that
// passes a tolerance by less than that cannot be told from it: tolerances
// are themselves measured, and a measurement taken again elsewhere along
// the geometry differs in its last digits.
double edge_check_tolerance(const EDGE* e);
double vertex_check_tolerance(const VERTEX* v);

// "what (value)": the message of a finding with its measured value.
std::string finding_text(const char* what, double value);

// The finding id of a check status; CKID_mark for a status without one.
CKID ckid_of_status(int status);

// Topology.
void check_loop_links(LOOP* loop, finding_sink& sink);
void check_partner_ring(EDGE* edge, finding_sink& sink);
void check_coedge_senses(EDGE* edge, finding_sink& sink);
void check_tolerances(ENTITY* e, finding_sink& sink);
void check_missing_geometry(ENTITY* e, finding_sink& sink);
// A solid's boundary: a shell whose faces are all single-sided.
bool single_sided_shell(SHELL* shell);
// The edges of the shell that only one coedge uses (degenerate edges at
// poles aside): their count, the first of them in `first`.
int open_edges_of_shell(SHELL* shell, EDGE** first = nullptr);
// A solid's shell must be closed: every edge used by two of its coedges.
void check_shells_closed(LUMP* lump, finding_sink& sink);

// Geometry against topology.
void check_vertices_on_edge(EDGE* edge, finding_sink& sink);
// The edge curve on its faces' surfaces, then the pcurves on the edge.
void check_edge_fits(EDGE* edge, finding_sink& sink);
void check_face_loops_geometry(FACE* face, finding_sink& sink);
void check_lump_orientation(LUMP* lump, finding_sink& sink);

// Geometry values (the strict level).
void check_edge_curve_value(EDGE* edge, finding_sink& sink);
void check_face_surface_value(FACE* face, finding_sink& sink);

// The signed area of the loop's polygon about the face normal (positive
// for a loop that runs counter-clockwise seen from outside), and whether
// the polygon crosses itself. Exact for planar faces; on curved faces an
// estimate from the normal at the loop's first point.
double loop_signed_area(LOOP* loop);
// Whether the face's loops run the wrong way about its normal: on a planar
// face its largest loop has a negative signed area; on another, every loop
// runs clockwise about the normal in the face's parameter space (a loop
// whose direction cannot be told there is taken as sound). `outer` and
// `area` give that loop and its signed area.
bool face_loops_backwards(FACE* face, LOOP*& outer, double& area);

}  // namespace intersect_internal
