#pragma once
// The vertex node of the unstable-vertex stage and the domain it narrows.
//
// A vertex where more than three analytic faces meet seldom lies on any of
// their surfaces exactly. The stage gives it a domain that narrows as the
// solver learns more: free, on a surface, on the curve where two surfaces
// meet, and last at a point, where the vertex is then moved.
//
// The domain is working state of one stage: it is neither saved nor copied
// (a restored or copied node starts free), and its curves and its fixed
// point each hold one use that cleanup and the node's loss give back. Backup copies of the node
// share the domain's entries, which is why the domain releases nothing in
// its destructor.

#include "heal/veviruza/solver/graph_node.hpp"
#include "platform/kernel/entity_list.hpp"

class APOINT;
class ATTRIB_ZM_VERTEX_SNAP;
class CURVE;
class SURFACE;
class VERTEX;
class ZM_Trans;
class ZM_UVSurfSnap;

// How far a vertex's place is known.
enum Domain : int {
    DOMAIN_FREE = 0,
    DOMAIN_SURFACE = 1,
    DOMAIN_CURVE = 2,
    DOMAIN_POINT = 3,
};

class ZM_Domain {
  public:
    Domain get_domain() const { return kind_; }
    void set_domain(Domain kind) { kind_ = kind; }

    // Each entity is listed once; a curve gains one use when it joins.
    void add_surface(SURFACE* surface);
    void add_curve(CURVE* curve);
    void add_apoint(APOINT* point);
    // The first point, the vertex's fixed point; null while there is none.
    APOINT* get_apoint() const;

    // Every curve gives its use back and the list is emptied.
    void clear_curves();
    // Surfaces, curves (released) and points emptied; the kind stays.
    void cleanup();

    ENTITY_LIST& get_surfaces() { return surfaces_; }
    ENTITY_LIST& get_curves() { return curves_; }
    const ENTITY_LIST& surfaces() const { return surfaces_; }
    const ENTITY_LIST& curves() const { return curves_; }

  private:
    Domain kind_ = DOMAIN_FREE;
    ENTITY_LIST surfaces_;
    ENTITY_LIST curves_;
    ENTITY_LIST points_;
};

extern int ZM_UVertSnap_TYPE;
inline constexpr int ZM_UVertSnap_LEVEL = 4;

// Its snap narrows the domain by the surfaces its out nodes (surface-set
// nodes) share with the vertex, in a solver context lowered to the node's
// tolerance.
class ZM_UVertSnap : public ZM_GNode {
    ATTRIB_ZM_FUNCTIONS(ZM_UVertSnap)
  public:
    // A node without a vertex, for restores and copies.
    ZM_UVertSnap();
    // The node of the vertex: puts the vertex's snap attribute on it.
    explicit ZM_UVertSnap(VERTEX* vertex);

    // The vertex owning the node's attribute, or null.
    VERTEX* owner_vertex() const;
    VERTEX* owner_vertex_for_change();

    const ZM_Domain& domain() const { return domain_; }
    // Backed up. The kind is set and the given surfaces and curves appended;
    // of the points only the first is taken, and the vertex moves there.
    void update_domain(Domain kind, const ENTITY_LIST* surfaces = nullptr,
                       const ENTITY_LIST* curves = nullptr, const ENTITY_LIST* points = nullptr);
    // Checks the domain against its surfaces: 1 when it stands (a curve
    // domain of two surfaces then holds their common curve near the vertex
    // instead of its old curves), 3 when it does not or no such curve is
    // found.
    int recompute_domain(double tol);
    // Narrows a surface or curve domain to the point of it nearest to the
    // vertex when that lies within the vertex's tolerance, and moves the
    // vertex there: 2. 1 for a point domain, 3 otherwise (nothing changes).
    int fix_domain();
    // Where the surfaces meet near the vertex: the common curves of its
    // pairs that are not nearly tangent, and a point where two of those
    // cross (within `tol` and the movement tolerances of the vertex's
    // edges) that lies on every surface. On 1 the domain is that point,
    // holding the curves, and the vertex has moved there; on 0 nothing
    // changes.
    int intersect_to_point(ENTITY_LIST& surfaces, double tol);
    // Meets one more surface s by the domain: a free vertex cannot (3); a
    // vertex on a surface narrows to the curve both share (1) or, with
    // may_move, to its foot on its surface with `out` taking s through it
    // (2); a vertex on a curve narrows to the point where s meets the
    // curve's surfaces (1) or, with may_move, to its foot on the curve with
    // `out` taking s through it (2); a fixed vertex holds when it lies on s
    // (1) or, with may_move, `out` takes s through it (2). 3 when none
    // applies; the domain then stays.
    void meet_surface(SURFACE* s, int* result, double tol, int may_move, ZM_Trans* out);
    void meet_surface_on_surface(SURFACE* s, int* result, double tol, int may_move, ZM_Trans* out);
    void meet_surface_on_curve(SURFACE* s, int* result, double tol, int may_move, ZM_Trans* out);
    // The two surfaces whose common curve a curve domain holds: the last two
    // the domain took; false when it holds fewer.
    bool curve_surfaces(SURFACE*& a, SURFACE*& b) const;

    // Backed up: appends the surfaces of the analytic faces around the
    // vertex.
    void get_analytic_surfaces_around_node(ENTITY_LIST& surfaces);
    // Appends, in the order of the faces around the vertex, the surfaces of
    // its analytic faces that are also surfaces of the node.
    void get_common_analytic_surfaces_from_node(const ZM_UVSurfSnap* node,
                                                ENTITY_LIST& surfaces) const;
    // The tolerance a snap of the node works to: over the analytic faces
    // around the vertex in order, the running minimum of their moving
    // tolerances, a face without geometry-building attribute giving -1 and
    // a negative minimum starting again from the next face's value. -1
    // without a vertex.
    double node_tolerance() const;
    // Every adjacent surface node whose node tolerance is unset (negative)
    // or larger than `tol` takes `tol`.
    void lower_adjacent_node_tols(double tol);

    // 1 when the domain narrowed (or stood) by the surfaces the out nodes
    // share with the vertex, 0 otherwise; it counts as a snapped vertex.
    int snap_out(ZM_Snap_Type kind) override;

    // The domain, the lists, then the vertex attribute go.
    void cleanup() override;
    void lose() override;

    void add_to_list(ENTITY_LIST& list) const override;
    void copy_from(ENTITY_LIST& list, const ZM_GNode* from) override;
    void fix_from_array(int count, ENTITY** array) override;

  private:
    void lose_vertex_attrib();

    ATTRIB_ZM_VERTEX_SNAP* vertex_attrib_ = nullptr;
    ZM_Domain domain_;
};

int is_ZM_UVertSnap(const ENTITY* e);

// Appends the curve where each pair of the surfaces meets near the vertex
// within tol, for the pairs that a solve does not find nearly tangent (a
// move would make them tangent rather than crossing).
void zm_intersect_surface_pairs(VERTEX* vertex, ENTITY_LIST& surfaces, ENTITY_LIST& curves,
                                double tol);

void register_ZM_UVertSnap_restore();
