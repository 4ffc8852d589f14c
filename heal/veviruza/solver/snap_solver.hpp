#pragma once
// The analytic solver's working record, its result codes and its motions.
//
// Every solving operation is a method of ZM_Snap_Solver, a stack record made
// for one body: it copies the solver settings and counters from the body's
// analytic aggregate (or takes the defaults without one) and writes the
// counters and flags it changed back when it ends. The limits max_angle,
// max_scale, max_move and tol are never written back, so a solve may lower
// them for its own duration (clamp_to_node_tol, set_rot_tol).
//
// Conventions every solve follows:
// - the first surface argument is the one that moves; in a translation
//   solve the first point belongs to the moving surface;
// - a motion is found about the origin; the dispatchers re-anchor a
//   rotation or scaling on the moving surface's reference point (cone base
//   centre, sphere or torus centre, plane root point) and invert a motion
//   found for the neighbour instead;
// - the output ZM_Trans is meaningful only when the result is SNAP_MOVED:
//   callers pass an identity and read it on that result only;
// - no solve raises for an unsolvable case: it answers SNAP_UNREACHABLE, or
//   SNAP_NO_RULE when no construction exists for the surface types. A spline
//   surface is never solved.

#include "platform/base/function_ref.hpp"
#include "platform/base/transf.hpp"
#include "platform/base/vector_types.hpp"

class BODY;
class ENTITY_LIST;
class FACE;
class SURFACE;
class cone;
class plane;
class sphere;
class surface;
class torus;
class ZM_UVSurfSnap;
class ZM_UVertSnap;

// The result of every solve.
enum snap : int {
    SNAP_NO_RULE = 0,  // no construction for these surface types; nothing computed
    SNAP_HOLDS = 1,    // the relation holds within the equality thresholds
    SNAP_MOVED = 2,    // a motion within the limits was written to the output
    SNAP_UNREACHABLE =
        3,  // a limit is exceeded, a spline or degenerate input, or a failed evaluation
};

// A motion of a surface: an affine transform (rigid, possibly with its own
// uniform scale) and two radius factors that only a torus uses, as its radii
// cannot be changed through the transform.
class ZM_Trans {
  public:
    // The identity with both scales 1.
    ZM_Trans() = default;
    ZM_Trans(const QOR::transf& transform, double minor_scale, double major_scale);

    const QOR::transf& transform() const { return transform_; }
    double get_minor_scale() const { return minor_scale_; }
    double get_major_scale() const { return major_scale_; }
    void set_minor_scale(double s) { minor_scale_ = s; }
    void set_major_scale(double s) { major_scale_ = s; }

    // The inverse transform with the reciprocal scales; a zero scale stays
    // 0, so the result is no inverse then: never undo a move with it.
    ZM_Trans inverse() const;

    // a first, then b; the scales multiply. A null b is the identity.
    friend ZM_Trans operator*(const ZM_Trans& a, const ZM_Trans& b);
    friend ZM_Trans operator*(const ZM_Trans& a, const ZM_Trans* b);

  private:
    QOR::transf transform_;
    double minor_scale_ = 1.0;
    double major_scale_ = 1.0;
};

// Moves the surface value by the transform; a torus then has its major
// radius multiplied by the major scale and its minor radius by the minor
// scale. Other kinds ignore the two scales.
void zm_transform_surface(surface& s, const ZM_Trans& t);

// -------- result combiners --------
// Each writes out only when it answers SNAP_MOVED. A null transform of a
// result SNAP_MOVED counts as the identity.

// Two successive moves that must both hold: SNAP_UNREACHABLE when either is
// 0 or 3; the product ta * tb for two moves; the one move with a hold; two
// holds hold.
snap zm_compose_solve_results(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                              ZM_Trans* out);
// Like compose, but a failed step does not spoil a found one: two moves give
// the product, otherwise as zm_pick_solve_result.
snap zm_compose_solve_results_lenient(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                                      ZM_Trans* out);
// Alternatives: the first move (ta before tb); else a hold; else 3.
snap zm_pick_solve_result(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb, ZM_Trans* out);
// Alternatives where a hold wins over any move: a hold; else the first move;
// else 3.
snap zm_pick_solve_result_ok_first(snap a, const ZM_Trans* ta, snap b, const ZM_Trans* tb,
                                   ZM_Trans* out);

// The working record of one solving operation on one body.
//
// It is not copyable, and it writes back what changed rather than what it
// holds: counters as the difference from the values it copied in, flags and
// thresholds only when it changed them. So nested contexts on one body (a
// context made inside an operation that holds another) lose no update: each
// adds its own counts to what the aggregate has when it ends.
class ZM_Snap_Solver {
  public:
    // Copies the settings from the body's analytic aggregate, or takes the
    // defaults when the body is null or has none (max_scale 0.001 then,
    // where an aggregate at its defaults gives 0.01).
    explicit ZM_Snap_Solver(BODY* body);
    // Writes back to the body's aggregate when the body still has one; also
    // while an error unwinds. Never raises: a write-back that fails is
    // dropped.
    ~ZM_Snap_Solver();
    ZM_Snap_Solver(const ZM_Snap_Solver&) = delete;
    ZM_Snap_Solver& operator=(const ZM_Snap_Solver&) = delete;

    void set_rot_tol(double a) { max_angle = a; }
    // Lowers max_angle to x/10 and max_scale, max_move and tol to x, for
    // this context only; a negative x (an unset node tolerance) changes
    // nothing.
    void clamp_to_node_tol(double x);

    // -------- step solves --------
    // Turns the direction u until the line through it makes `wanted`
    // radians with the line through v (opposite directions make angle 0).
    // SNAP_UNREACHABLE when u or v is not of unit length within 0.001, when
    // the turn exceeds max_angle, or when u, v and the fallback are all
    // parallel (no axis); SNAP_HOLDS below same_angle_tol; otherwise a
    // rotation about u x v (u x fallback when u and v are parallel).
    snap solve_rotation(const QOR::unit_vector& u, const QOR::vector& v, double wanted,
                        ZM_Trans* out, const QOR::vector& fallback = QOR::x_axis) const;
    // Scales the length |a| to |b| by a uniform scaling about the origin.
    // SNAP_UNREACHABLE for |a| < 1e-13 or a change beyond max_scale (an
    // absolute difference); SNAP_HOLDS within same_scale_tol.
    snap solve_scale(double a, double b, ZM_Trans* out) const;
    // Slides p along the line through q until it lies `wanted` from q.
    // SNAP_UNREACHABLE for a negative distance, a move of max_move or more,
    // or coincident points that must part (no direction); SNAP_HOLDS below
    // same_point_tol.
    snap solve_translation(const QOR::position& p, const QOR::position& q, double wanted,
                           ZM_Trans* out) const;

    // -------- dispatch by surface types --------
    // Re-anchors out so that the composite turns s about its reference
    // point; other kinds leave out unchanged.
    void anchor_rotation(const surface& s, ZM_Trans* out) const;
    snap rotate_against_one(const surface& s, const surface& n, ZM_Trans* out);
    snap scale_against_one(const surface& s, const surface& n, ZM_Trans* out);
    snap translate_against_one(const surface& s, const surface& n, ZM_Trans* out);
    snap rotate_against_two(const surface& s, const surface& a, const surface& b, ZM_Trans* out);
    snap scale_against_two(const surface& s, const surface& a, const surface& b, ZM_Trans* out);
    snap translate_against_two(const surface& s, const surface& a, const surface& b, ZM_Trans* out);
    snap rotate_against_three_planes(const surface& s, const surface& p1, const surface& p2,
                                     const surface& p3, ZM_Trans* out);
    snap scale_against_three_planes(const surface& s, const surface& p1, const surface& p2,
                                    const surface& p3, ZM_Trans* out);
    snap translate_against_three_planes(const surface& s, const surface& p1, const surface& p2,
                                        const surface& p3, ZM_Trans* out);

    // -------- coincidence --------
    // Whether a can be made to coincide with b within the limits; *reversed
    // is set to 1 (never reset) when they face opposite ways.
    snap coincide_plane_plane(const surface& a, const surface& b, int* reversed);
    snap coincide_cone_cone(const surface& a, const surface& b, int* reversed);
    snap coincide_sphere_sphere(const surface& a, const surface& b, int* reversed);
    snap coincide_torus_torus(const surface& a, const surface& b, int* reversed);
    // The coincidence of two faces' current surfaces by their types.
    snap coincidence_class(FACE* f, FACE* g, int* reversed);
    // Gives f the SURFACE of g when they coincide (flipping f's sense when
    // they face opposite ways) and answers SNAP_MOVED; else the test's code.
    snap snap_coincident_face(FACE* f, FACE* g);
    // Edges of f shared with g whose directions differ from the last one
    // counted; more than one widens the plane coincidence limits.
    int zm_count_face_edge_directions(FACE* f, FACE* g) const;

    // -------- entry points: the sequential solve --------
    // Rotation, then rotation with scaling, then translation, each found on
    // a copy moved by the steps before and composed into *out (which the
    // caller sets to the identity). The SURFACEs are never changed.
    snap snap_to_surface(SURFACE* s, SURFACE* n, ZM_Trans* out);
    snap snap_to_two_surfaces(SURFACE* s, SURFACE* a, SURFACE* b, ZM_Trans* out);
    snap snap_to_three_planes(SURFACE* s, SURFACE* p1, SURFACE* p2, SURFACE* p3, ZM_Trans* out);
    // Chooses the solve by the number of neighbour SURFACEs; in the tangent
    // stage a move is recorded in the surface's snap node.
    snap snap_to_faces(SURFACE* s, ENTITY_LIST& neighbours, ZM_Trans* out);
    snap snap_two_faces(FACE* f, FACE* g, ZM_Trans* out);

    // The case solvers (rot_*, scale_*, translate_*) are declared below,
    // one block per family.

    // Each case takes the moving surface first (as its own kind; the
    // dispatchers cast after testing the type), then the fixed neighbours,
    // and answers a snap code; as for every solve, *out is meaningful only on
    // SNAP_MOVED.
    // -------- rotation cases: the first surface turns --------
    snap rot_plane_plane(const plane& p, const plane& q, ZM_Trans* out) const;
    snap rot_plane_cone(const plane& p, const cone& k, ZM_Trans* out) const;
    snap rot_plane_torus(const plane& p, const torus& t, ZM_Trans* out) const;
    snap rot_cone_cone(const cone& k, const cone& n, ZM_Trans* out) const;
    snap rot_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const;
    snap rot_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const;
    snap rot_plane_two_cylinders(const plane& p, const cone& a, const cone& b, ZM_Trans* out) const;
    snap rot_cone_plane_cone(const cone& k, const plane& p, const cone& n, ZM_Trans* out) const;
    snap rot_cylinder_two_planes(const cone& c, const plane& p, const plane& q,
                                 ZM_Trans* out) const;
    snap rot_cylinder_two_cylinders(const cone& c, const cone& a, const cone& b,
                                    ZM_Trans* out) const;
    snap rot_cylinder_three_planes(const cone& c, const plane& p, const plane& q, const plane& r,
                                   ZM_Trans* out) const;

    // -------- scale cases: the first surface changes size --------
    snap scale_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const;
    snap scale_sphere_cone(const sphere& s, const cone& k, ZM_Trans* out) const;
    snap scale_sphere_torus(const sphere& s, const torus& t, ZM_Trans* out) const;
    snap scale_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const;
    snap scale_torus_torus_concentric(const torus& t, const torus& n, ZM_Trans* out) const;
    snap scale_cone_cone_cone(const cone& c, const cone& a, const cone& b, ZM_Trans* out) const;
    snap scale_cone_plane_cone(const cone& c, const plane& p, const cone& b, ZM_Trans* out) const;
    snap scale_cone_plane_plane(const cone& c, const plane& p, const plane& q, ZM_Trans* out) const;
    snap scale_cone_three_planes(const cone& k, const plane& p, const plane& q, const plane& r,
                                 ZM_Trans* out) const;
    snap scale_sphere_torus_torus(const sphere& s, const torus& a, const torus& b,
                                  ZM_Trans* out) const;
    snap scale_torus_cone_plane(const torus& t, const cone& k, const plane& p, ZM_Trans* out) const;
    snap scale_torus_sphere_plane(const torus& t, const sphere& s, const plane& p,
                                  ZM_Trans* out) const;
    snap scale_torus_sphere_torus(const torus& t, const sphere& s, const torus& n,
                                  ZM_Trans* out) const;

    // -------- translation cases against one neighbour: the first surface moves --------
    snap translate_plane_plane(const plane& p, const plane& q, ZM_Trans* out) const;
    snap translate_plane_cone(const plane& p, const cone& k, ZM_Trans* out) const;
    snap translate_plane_torus(const plane& p, const torus& t, ZM_Trans* out) const;
    snap translate_cone_cone(const cone& k, const cone& n, ZM_Trans* out) const;
    snap translate_cone_torus(const cone& k, const torus& t, ZM_Trans* out) const;
    snap translate_cone_torus_coaxial(const cone& k, const torus& t, ZM_Trans* out) const;
    snap translate_cylinder_through_torus_spine(const cone& k, const torus& t, ZM_Trans* out) const;
    snap translate_sphere_cone(const sphere& s, const cone& k, ZM_Trans* out) const;
    snap translate_sphere_torus(const sphere& s, const torus& t, ZM_Trans* out) const;
    snap translate_sphere_torus_on_axis(const sphere& s, const torus& t, ZM_Trans* out) const;
    snap translate_torus_torus(const torus& t, const torus& n, ZM_Trans* out) const;
    snap translate_torus_torus_coaxial(const torus& t, const torus& n, ZM_Trans* out) const;
    snap translate_torus_torus_spine_through_centre(const torus& t, const torus& n,
                                                    ZM_Trans* out) const;
    snap translate_torus_torus_spines(const torus& t, const torus& n, ZM_Trans* out) const;

    // -------- translation cases of a cone or sphere against two or three neighbours --------
    snap translate_cone_cone_cone(const cone& c, const cone& a, const cone& b, ZM_Trans* out) const;
    snap translate_cone_plane_cone(const cone& c, const plane& p, const cone& b,
                                   ZM_Trans* out) const;
    snap translate_cone_plane_plane(const cone& c, const plane& p, const plane& q,
                                    ZM_Trans* out) const;
    snap translate_cone_three_planes(const cone& c, const plane& p, const plane& q, const plane& r,
                                     ZM_Trans* out) const;
    snap translate_sphere_cone_cone(const sphere& s, const cone& a, const cone& b,
                                    ZM_Trans* out) const;
    snap translate_sphere_cone_torus(const sphere& s, const cone& k, const torus& t,
                                     ZM_Trans* out) const;
    snap translate_sphere_torus_torus(const sphere& s, const torus& a, const torus& b,
                                      ZM_Trans* out) const;
    // 1 and the rotation that lays u along the line of v, or 0 when the lines
    // are already parallel within same_angle_tol; no angle limit applies.
    int rotation_aligning_directions(const QOR::unit_vector& u, const QOR::unit_vector& v,
                                     ZM_Trans* out) const;

    // -------- translation cases of a torus against two neighbours --------
    snap translate_torus_cone_cone(const torus& t, const cone& a, const cone& b,
                                   ZM_Trans* out) const;
    snap translate_torus_cone_plane(const torus& t, const cone& k, const plane& p,
                                    ZM_Trans* out) const;
    snap translate_torus_cone_sphere(const torus& t, const cone& k, const sphere& s,
                                     ZM_Trans* out) const;
    snap translate_torus_cone_torus(const torus& t, const cone& k, const torus& n,
                                    ZM_Trans* out) const;
    snap translate_torus_sphere_plane(const torus& t, const sphere& s, const plane& p,
                                      ZM_Trans* out) const;
    snap translate_torus_sphere_sphere(const torus& t, const sphere& a, const sphere& b,
                                       ZM_Trans* out) const;
    snap translate_torus_sphere_torus(const torus& t, const sphere& s, const torus& n,
                                      ZM_Trans* out) const;
    snap translate_torus_torus_torus(const torus& t, const torus& a, const torus& b,
                                     ZM_Trans* out) const;

    // -------- the unstable-vertex stage --------
    // The tolerance of its intersections and moves: five times tol.
    double uv_tol() const { return 5.0 * tol; }
    // Fits a UV surface node's surfaces to its vertex nodes by the numbers
    // of surfaces and vertex nodes; on SNAP_MOVED the node is marked
    // modified and every surface of it moves.
    snap snap_uv_surface(ZM_UVSurfSnap* node, const ENTITY_LIST& vertex_nodes);
    // Narrows a vertex node's domain by one, two or three surfaces; more
    // surfaces narrow it to a point or answer SNAP_UNREACHABLE.
    snap snap_uv_vertex(ZM_UVertSnap* node, ENTITY_LIST& surfaces);
    // A free vertex: onto the surface; onto the common curve of two
    // surfaces (within tol); onto the common point of three (within
    // uv_tol). Other domains answer SNAP_UNREACHABLE.
    snap narrow_vertex_domain_one(ZM_UVertSnap* v, SURFACE* s);
    snap narrow_vertex_domain_two(ZM_UVertSnap* v, SURFACE* a, SURFACE* b);
    snap narrow_vertex_domain_three(ZM_UVertSnap* v, SURFACE* a, SURFACE* b, SURFACE* c);
    // Onto the common point of the surfaces: SNAP_HOLDS, or
    // SNAP_UNREACHABLE with nothing changed.
    snap narrow_vertex_domain(ZM_UVertSnap* v, ENTITY_LIST& surfaces);
    // One surface against its vertex nodes; s is never changed (moves tried
    // on it are undone before these return).
    snap snap_uv_surface_to_vertex(SURFACE* s, ZM_UVertSnap* v, ZM_Trans* out);
    snap snap_uv_surface_to_two_vertices(SURFACE* s, ZM_UVertSnap* va, ZM_UVertSnap* vb,
                                         ZM_Trans* out);
    snap snap_uv_surface_to_three_vertices(SURFACE* s, ZM_UVertSnap* va, ZM_UVertSnap* vb,
                                           ZM_UVertSnap* vc, ZM_Trans* out);
    snap snap_uv_surface_to_vertices(SURFACE* s, const ENTITY_LIST& vertex_nodes, ZM_Trans* out);
    // The node's surfaces at one vertex: those the vertex shares with it.
    snap snap_uv_surfaces_to_vertex(ZM_UVSurfSnap* node, ZM_UVertSnap* v, ZM_Trans* out);
    // Two or three surfaces, moving together, against the vertex's domain.
    snap snap_two_surfaces_to_vertex(ZM_UVertSnap* v, ENTITY_LIST& surfaces, double tolerance,
                                     ZM_Trans* out);
    snap snap_three_surfaces_to_vertex(ZM_UVertSnap* v, ENTITY_LIST& surfaces, double tolerance,
                                       ZM_Trans* out);
    // The motion of the surface value through the fixed points of vertex
    // nodes whose domain is a point (SNAP_UNREACHABLE for another domain);
    // SNAP_NO_RULE for a kind without a construction.
    snap surface_through_point(const surface& s, const ZM_UVertSnap* v, ZM_Trans* out);
    snap surface_through_two_points(const surface& s, const ZM_UVertSnap* va,
                                    const ZM_UVertSnap* vb, ZM_Trans* out);
    snap surface_through_three_points(const surface& s, const ZM_UVertSnap* va,
                                      const ZM_UVertSnap* vb, const ZM_UVertSnap* vc,
                                      ZM_Trans* out);
    // The constructions behind them, on points.
    snap plane_through_two_points(const plane& p, const QOR::position& p1, const QOR::position& p2,
                                  ZM_Trans* out);
    snap plane_through_three_points(const plane& p, const QOR::position& p1,
                                    const QOR::position& p2, const QOR::position& p3,
                                    ZM_Trans* out);
    snap cylinder_through_two_points(const cone& c, const QOR::position& p1,
                                     const QOR::position& p2, ZM_Trans* out);
    snap cylinder_through_three_points(const cone& c, const QOR::position& p1,
                                       const QOR::position& p2, const QOR::position& p3,
                                       ZM_Trans* out);
    snap sphere_through_two_points(const sphere& s, const QOR::position& p1,
                                   const QOR::position& p2, ZM_Trans* out);
    snap sphere_through_three_points(const sphere& s, const QOR::position& p1,
                                     const QOR::position& p2, const QOR::position& p3,
                                     ZM_Trans* out);
    snap torus_through_two_points(const torus& t, const QOR::position& p1, const QOR::position& p2,
                                  ZM_Trans* out);

    // -------- evening-out across a body (before the tangent stage) --------
    // These change the model's surfaces in place, each change backed up.
    // Radii, directions and cone angles of the body's faces, then the
    // planes around cones with more than one plane or cone out-node, then
    // shared axis lines.
    void normal_and_scale_snap(BODY* owner);
    // Radii that scale onto a radius met before take it: tori first (their
    // tube radii, then their outer and inner equators), then cones and
    // spheres.
    void snap_radii(ENTITY_LIST& faces);
    // Plane normals and cone and torus axes turned onto the coordinate axes,
    // onto earlier faces' directions and onto the perpendiculars of those.
    void snap_directions(ENTITY_LIST& faces);
    // Cone half-angle sines that scale onto one met before take it.
    void snap_cone_angles(ENTITY_LIST& faces);
    // Turns the cone's plane out-nodes into tangency with it, or spaces them
    // by a cylinder's diameter; 0 when a projection failed.
    int snap_planes_to_cone(FACE* face);
    // Parallel plane SURFACEs on opposite sides of the cylinder's axis are
    // moved to lie its diameter apart; 0 when a projection failed (planes
    // already moved stay moved).
    int space_planes_by_cylinder_diameter(const cone& cylinder, ENTITY_LIST& planes);
    // Cone and torus axis lines that nearly coincide with an earlier one (or
    // a coordinate axis) are moved onto it.
    void snap_axis_lines(ENTITY_LIST& faces);
    // Turns the face's surface direction onto the target (its opposite when
    // reversed), within a turn limited by the tangency of the edges around
    // the face; max_angle is as before afterwards.
    void rotate_face_axis_to_direction(FACE* face, const QOR::vector& target, int reversed);

    // -------- fields, in the aggregate's order --------
    BODY* body = nullptr;
    int do_check_snapping = 1;
    int do_tangent_snapping = 1;
    int vertex_count = 0;
    int spare_count = 0;
    int check_flag_count = 0;
    int coincident_count = 0;
    int check_count = 0;
    int stage = 0;
    int degree = 0;
    int spare_flag = 0;
    int uv_surface_moved = 0;
    double same_scale_tol = 0.0;
    double same_angle_tol = 0.0;
    double same_point_tol = 0.0;
    double max_angle = 0.001;
    double max_scale = 0.001;
    double max_move = 0.01;
    int do_analytic = 1;
    double tol = 0.01;
    int do_unstable = 1;

  private:
    // One step of the sequential solve: the motion of the moving copy.
    using solve_step = QOR::function_ref<snap(const surface& moving, ZM_Trans* step)>;
    // Rotation, scaling, translation on the moving copy, composed into out.
    snap sequential_solve(surface& moving, solve_step rotate, solve_step scale,
                          solve_step translate, ZM_Trans* out);
    // snap_to_faces without the record in the node.
    snap solve_by_neighbour_count(SURFACE* s, ENTITY_LIST& neighbours, ZM_Trans* out);
    void write_back();

    // What was copied in, to write back only the changes.
    struct copied_state {
        int ints[11] = {};
        double same_tols[3] = {};
        int do_analytic = 1;
        int do_unstable = 1;
    };
    copied_state copied_;
    bool from_aggregate_ = false;
};
