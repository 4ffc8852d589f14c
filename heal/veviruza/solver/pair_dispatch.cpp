// The dispatchers: one ordered table per kind of motion and number of
// neighbours, from the surface types to a case solver. The first row whose
// types match decides (a blank neighbour column matches any type); no row
// answers SNAP_NO_RULE and leaves the output alone. A row marked swap calls
// its case with the neighbour moving and inverts a found motion; in the
// rotation and scale tables a found motion is then re-anchored on the
// moving surface's reference point.

#include <span>

#include "heal/veviruza/solver/snap_solver.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"

namespace {

// The values are those of surface_kind, so a column compares directly with what type() returns.
// The blank value works only as long as no surface kind used in the tables is 0.
enum kind : int {
    any = 0,
    P = surface_kind::plane,
    C = surface_kind::cone,
    S = surface_kind::sphere,
    T = surface_kind::torus,
};

// A case solver called on the moving surface s and its neighbours a and b
// (b is a again in the one-neighbour tables).
using case_call = snap (*)(ZM_Snap_Solver&, const surface& s, const surface& a, const surface& b,
                           ZM_Trans* out);

// One rule of a table: s is the type of the moving surface, a and b those of its neighbours in the
// order given by the caller. The swap flag must be set exactly when the call passes a neighbour as
// the case's moving surface, as its result then describes the neighbour's motion.
struct dispatch_row {
    kind s;
    kind a;
    kind b;
    case_call call;
    bool swap;
};

// The parameter kinds of a case solver.
template <class Case>
struct case_kinds;
// Takes the parameter types out of the member pointer, so that a row names only the case and the
// indices. Only const members ending in a ZM_Trans* match; any other signature has no definition
// and fails to compile.
template <class First, class Second>
struct case_kinds<snap (ZM_Snap_Solver::*)(const First&, const Second&, ZM_Trans*) const> {
    using first = First;
    using second = Second;
};
// The same for cases that take the moving surface and two neighbours.
template <class First, class Second, class Third>
struct case_kinds<snap (ZM_Snap_Solver::*)(const First&, const Second&, const Third&, ZM_Trans*)
                      const> {
    using first = First;
    using second = Second;
    using third = Third;
};

// A row's call of a case on two or three of (s, a, b), picked by index
// (0 s, 1 a, 2 b): the moving one first, each as the case's own kind, which
// the row's types guarantee.
template <auto Case, int I, int J>
snap two(ZM_Snap_Solver& solver, const surface& s, const surface& a, const surface& b,
         ZM_Trans* out) {
    using kinds = case_kinds<decltype(Case)>;
    // The indices choose from this array. In the row {C, any, P} of rotate_two, the indices 2, 0
    // hand b to rot_plane_cone as the plane and s as the cone.
    const surface* args[] = {&s, &a, &b};
    // The downcasts are not checked at run time. In a new row, each index must point at a column
    // whose type is the one the case expects in that place, and never at a blank column.
    return (solver.*Case)(static_cast<const typename kinds::first&>(*args[I]),
                          static_cast<const typename kinds::second&>(*args[J]), out);
}

template <auto Case, int I, int J, int K>
snap three(ZM_Snap_Solver& solver, const surface& s, const surface& a, const surface& b,
           ZM_Trans* out) {
    using kinds = case_kinds<decltype(Case)>;
    // The last two indices put the neighbours in the order the case wants. With neighbours cone
    // and plane, the indices 0, 2, 1 pass s, then the plane b, then the cone a, so one case serves
    // both orders.
    const surface* args[] = {&s, &a, &b};
    return (solver.*Case)(static_cast<const typename kinds::first&>(*args[I]),
                          static_cast<const typename kinds::second&>(*args[J]),
                          static_cast<const typename kinds::third&>(*args[K]), out);
}

// A missing neighbour matches a blank column only. That is why the one-neighbour tables leave
// column b blank: a typed one could not match there.
bool matches(kind column, const surface* value) {
    return column == any || (value != nullptr && value->type() == column);
}

snap dispatch(ZM_Snap_Solver& solver, std::span<const dispatch_row> table, bool anchors,
              const surface& s, const surface& a, const surface* b, ZM_Trans* out) {
    // The first matching row is final: if its case finds no motion, that result is returned and
    // later rows are not tried. Specific rows therefore have to stand above the more general ones.
    for (const dispatch_row& row : table) {
        if (!matches(row.s, &s) || !matches(row.a, &a) || !matches(row.b, b)) {
            continue;
        }
        // The case signature takes a reference for b, so with one neighbour a stands in for it.
        // The rows of the one-neighbour tables use only the indices 0 and 1 and never read it.
        const snap result = row.call(solver, s, a, b == nullptr ? a : *b, out);
        // The output is adjusted only for a found motion; with any other result it stays as the
        // case left it.
        if (result == SNAP_MOVED) {
            // Moving the neighbour by M gives the same relative position as moving s by the
            // inverse of M. The inversion has to come before the anchoring, which needs the motion
            // of s itself.
            if (row.swap) {
                *out = out->inverse();
            }
            if (anchors) {
                solver.anchor_rotation(s, out);
            }
        }
        return result;
    }
    return SNAP_NO_RULE;
}

// -------- the tables --------

constexpr dispatch_row rotate_one[] = {
    {P, P, any, two<&ZM_Snap_Solver::rot_plane_plane, 0, 1>, false},
    {P, C, any, two<&ZM_Snap_Solver::rot_plane_cone, 0, 1>, false},
    {P, T, any, two<&ZM_Snap_Solver::rot_plane_torus, 0, 1>, false},
    {C, P, any, two<&ZM_Snap_Solver::rot_plane_cone, 1, 0>, true},
    {C, C, any, two<&ZM_Snap_Solver::rot_cone_cone, 0, 1>, false},
    {C, T, any, two<&ZM_Snap_Solver::rot_cone_torus, 0, 1>, false},
    {T, C, any, two<&ZM_Snap_Solver::rot_cone_torus, 1, 0>, true},
    {T, T, any, two<&ZM_Snap_Solver::rot_torus_torus, 0, 1>, false},
    {T, P, any, two<&ZM_Snap_Solver::rot_plane_torus, 1, 0>, true},
};

// Rows that use both neighbours come before those that settle for one. For a moving plane a torus
// outranks a cone: neighbours T, C reach {P, T, any} and C, T reach {P, any, T}, both solved
// against the torus alone. A moving plane between two planes matches nothing, and neither does a
// moving sphere.
constexpr dispatch_row rotate_two[] = {
    {P, C, C, three<&ZM_Snap_Solver::rot_plane_two_cylinders, 0, 1, 2>, false},
    {P, any, T, two<&ZM_Snap_Solver::rot_plane_torus, 0, 2>, false},
    {P, T, any, two<&ZM_Snap_Solver::rot_plane_torus, 0, 1>, false},
    {P, any, C, two<&ZM_Snap_Solver::rot_plane_cone, 0, 2>, false},
    {P, C, any, two<&ZM_Snap_Solver::rot_plane_cone, 0, 1>, false},
    {C, P, P, three<&ZM_Snap_Solver::rot_cylinder_two_planes, 0, 1, 2>, false},
    {C, P, C, three<&ZM_Snap_Solver::rot_cone_plane_cone, 0, 1, 2>, false},
    {C, C, P, three<&ZM_Snap_Solver::rot_cone_plane_cone, 0, 2, 1>, false},
    {C, C, C, three<&ZM_Snap_Solver::rot_cylinder_two_cylinders, 0, 1, 2>, false},
    {C, any, T, two<&ZM_Snap_Solver::rot_cone_torus, 0, 2>, false},
    {C, T, any, two<&ZM_Snap_Solver::rot_cone_torus, 0, 1>, false},
    {C, P, any, two<&ZM_Snap_Solver::rot_plane_cone, 1, 0>, true},
    {C, any, P, two<&ZM_Snap_Solver::rot_plane_cone, 2, 0>, true},
    {T, any, T, two<&ZM_Snap_Solver::rot_torus_torus, 0, 2>, false},
    {T, T, any, two<&ZM_Snap_Solver::rot_torus_torus, 0, 1>, false},
    {T, C, any, two<&ZM_Snap_Solver::rot_cone_torus, 1, 0>, true},
    {T, any, C, two<&ZM_Snap_Solver::rot_cone_torus, 2, 0>, true},
    {T, P, any, two<&ZM_Snap_Solver::rot_plane_torus, 1, 0>, true},
    {T, any, P, two<&ZM_Snap_Solver::rot_plane_torus, 2, 0>, true},
};

// A plane appears in no column here, neither as the moving surface nor as the neighbour, and two
// cones or two spheres have no row either; such pairs answer SNAP_NO_RULE.
constexpr dispatch_row scale_one[] = {
    {C, T, any, two<&ZM_Snap_Solver::scale_cone_torus, 0, 1>, false},
    {C, S, any, two<&ZM_Snap_Solver::scale_sphere_cone, 1, 0>, true},
    {T, C, any, two<&ZM_Snap_Solver::scale_cone_torus, 1, 0>, true},
    {T, T, any, two<&ZM_Snap_Solver::scale_torus_torus, 0, 1>, false},
    {T, S, any, two<&ZM_Snap_Solver::scale_sphere_torus, 1, 0>, true},
    {S, T, any, two<&ZM_Snap_Solver::scale_sphere_torus, 0, 1>, false},
    {S, C, any, two<&ZM_Snap_Solver::scale_sphere_cone, 0, 1>, false},
};

// The order again decides which neighbour counts when no case takes both. A torus with neighbours
// S, C passes the two-neighbour rows, fails {T, C, any} and stops at {T, any, C}, so the cone wins
// over the sphere. A sphere with two cones is solved against the first one only.
constexpr dispatch_row scale_two[] = {
    {C, P, P, three<&ZM_Snap_Solver::scale_cone_plane_plane, 0, 1, 2>, false},
    {C, P, C, three<&ZM_Snap_Solver::scale_cone_plane_cone, 0, 1, 2>, false},
    {C, C, P, three<&ZM_Snap_Solver::scale_cone_plane_cone, 0, 2, 1>, false},
    {C, C, C, three<&ZM_Snap_Solver::scale_cone_cone_cone, 0, 1, 2>, false},
    {C, S, any, two<&ZM_Snap_Solver::scale_sphere_cone, 1, 0>, true},
    {C, any, S, two<&ZM_Snap_Solver::scale_sphere_cone, 2, 0>, true},
    {C, T, any, two<&ZM_Snap_Solver::scale_cone_torus, 0, 1>, false},
    {C, any, T, two<&ZM_Snap_Solver::scale_cone_torus, 0, 2>, false},
    {S, T, T, three<&ZM_Snap_Solver::scale_sphere_torus_torus, 0, 1, 2>, false},
    {S, C, any, two<&ZM_Snap_Solver::scale_sphere_cone, 0, 1>, false},
    {S, any, C, two<&ZM_Snap_Solver::scale_sphere_cone, 0, 2>, false},
    {S, T, any, two<&ZM_Snap_Solver::scale_sphere_torus, 0, 1>, false},
    {S, any, T, two<&ZM_Snap_Solver::scale_sphere_torus, 0, 2>, false},
    {T, C, P, three<&ZM_Snap_Solver::scale_torus_cone_plane, 0, 1, 2>, false},
    {T, P, C, three<&ZM_Snap_Solver::scale_torus_cone_plane, 0, 2, 1>, false},
    {T, S, P, three<&ZM_Snap_Solver::scale_torus_sphere_plane, 0, 1, 2>, false},
    {T, P, S, three<&ZM_Snap_Solver::scale_torus_sphere_plane, 0, 2, 1>, false},
    {T, S, T, three<&ZM_Snap_Solver::scale_torus_sphere_torus, 0, 1, 2>, false},
    {T, T, S, three<&ZM_Snap_Solver::scale_torus_sphere_torus, 0, 2, 1>, false},
    {T, C, any, two<&ZM_Snap_Solver::scale_cone_torus, 1, 0>, true},
    {T, any, C, two<&ZM_Snap_Solver::scale_cone_torus, 2, 0>, true},
    {T, S, any, two<&ZM_Snap_Solver::scale_sphere_torus, 1, 0>, true},
    {T, any, S, two<&ZM_Snap_Solver::scale_sphere_torus, 2, 0>, true},
    {T, T, any, two<&ZM_Snap_Solver::scale_torus_torus, 0, 1>, false},
    {T, any, T, two<&ZM_Snap_Solver::scale_torus_torus, 0, 2>, false},
};

// A plane and a sphere have no row in either role, nor do two spheres. In each swapped row the
// same case also serves the opposite role, as with {P, C} and {C, P}, which share
// translate_plane_cone.
constexpr dispatch_row translate_one[] = {
    {P, P, any, two<&ZM_Snap_Solver::translate_plane_plane, 0, 1>, false},
    {P, C, any, two<&ZM_Snap_Solver::translate_plane_cone, 0, 1>, false},
    {P, T, any, two<&ZM_Snap_Solver::translate_plane_torus, 0, 1>, false},
    {C, P, any, two<&ZM_Snap_Solver::translate_plane_cone, 1, 0>, true},
    {C, C, any, two<&ZM_Snap_Solver::translate_cone_cone, 0, 1>, false},
    {C, T, any, two<&ZM_Snap_Solver::translate_cone_torus, 0, 1>, false},
    {C, S, any, two<&ZM_Snap_Solver::translate_sphere_cone, 1, 0>, true},
    {T, C, any, two<&ZM_Snap_Solver::translate_cone_torus, 1, 0>, true},
    {T, T, any, two<&ZM_Snap_Solver::translate_torus_torus, 0, 1>, false},
    {T, P, any, two<&ZM_Snap_Solver::translate_plane_torus, 1, 0>, true},
    {T, S, any, two<&ZM_Snap_Solver::translate_sphere_torus, 1, 0>, true},
    {S, T, any, two<&ZM_Snap_Solver::translate_sphere_torus, 0, 1>, false},
    {S, C, any, two<&ZM_Snap_Solver::translate_sphere_cone, 0, 1>, false},
};

// Declared ahead because the table below stores its address, while its body goes back through
// translate_against_one.
snap plane_between_two_cones(ZM_Snap_Solver& solver, const surface& s, const surface& a,
                             const surface& b, ZM_Trans* out);

// The torus rows name each of the sixteen neighbour pairs once, so their order among themselves
// has no effect. With two planes only the first is used. The rows for a moving cone do depend on
// order: neighbours S, T reach {C, any, T} before {C, any, S}. A sphere with neighbours C, P
// matches no row, although translate_one has one for the cone alone.
constexpr dispatch_row translate_two[] = {
    {P, C, C, plane_between_two_cones, false},
    {P, any, T, two<&ZM_Snap_Solver::translate_plane_torus, 0, 2>, false},
    {P, T, any, two<&ZM_Snap_Solver::translate_plane_torus, 0, 1>, false},
    {C, P, P, three<&ZM_Snap_Solver::translate_cone_plane_plane, 0, 1, 2>, false},
    {C, P, C, three<&ZM_Snap_Solver::translate_cone_plane_cone, 0, 1, 2>, false},
    {C, C, P, three<&ZM_Snap_Solver::translate_cone_plane_cone, 0, 2, 1>, false},
    {C, C, C, three<&ZM_Snap_Solver::translate_cone_cone_cone, 0, 1, 2>, false},
    {C, T, any, two<&ZM_Snap_Solver::translate_cone_torus, 0, 1>, false},
    {C, any, T, two<&ZM_Snap_Solver::translate_cone_torus, 0, 2>, false},
    {C, S, any, two<&ZM_Snap_Solver::translate_sphere_cone, 1, 0>, true},
    {C, any, S, two<&ZM_Snap_Solver::translate_sphere_cone, 2, 0>, true},
    {S, C, C, three<&ZM_Snap_Solver::translate_sphere_cone_cone, 0, 1, 2>, false},
    {S, C, T, three<&ZM_Snap_Solver::translate_sphere_cone_torus, 0, 1, 2>, false},
    {S, T, C, three<&ZM_Snap_Solver::translate_sphere_cone_torus, 0, 2, 1>, false},
    {S, T, T, three<&ZM_Snap_Solver::translate_sphere_torus_torus, 0, 1, 2>, false},
    {T, P, P, two<&ZM_Snap_Solver::translate_plane_torus, 1, 0>, true},
    {T, C, P, three<&ZM_Snap_Solver::translate_torus_cone_plane, 0, 1, 2>, false},
    {T, P, C, three<&ZM_Snap_Solver::translate_torus_cone_plane, 0, 2, 1>, false},
    {T, P, S, three<&ZM_Snap_Solver::translate_torus_sphere_plane, 0, 2, 1>, false},
    {T, S, P, three<&ZM_Snap_Solver::translate_torus_sphere_plane, 0, 1, 2>, false},
    {T, P, T, two<&ZM_Snap_Solver::translate_torus_torus, 0, 2>, false},
    {T, T, P, two<&ZM_Snap_Solver::translate_torus_torus, 0, 1>, false},
    {T, C, C, three<&ZM_Snap_Solver::translate_torus_cone_cone, 0, 1, 2>, false},
    {T, C, S, three<&ZM_Snap_Solver::translate_torus_cone_sphere, 0, 1, 2>, false},
    {T, S, C, three<&ZM_Snap_Solver::translate_torus_cone_sphere, 0, 2, 1>, false},
    {T, S, S, three<&ZM_Snap_Solver::translate_torus_sphere_sphere, 0, 1, 2>, false},
    {T, T, S, three<&ZM_Snap_Solver::translate_torus_sphere_torus, 0, 2, 1>, false},
    {T, S, T, three<&ZM_Snap_Solver::translate_torus_sphere_torus, 0, 1, 2>, false},
    {T, C, T, three<&ZM_Snap_Solver::translate_torus_cone_torus, 0, 1, 2>, false},
    {T, T, C, three<&ZM_Snap_Solver::translate_torus_cone_torus, 0, 2, 1>, false},
    {T, T, T, three<&ZM_Snap_Solver::translate_torus_torus_torus, 0, 1, 2>, false},
};

// A plane between two cones moves by the mean of its two plane/cone
// translations. The code composes the two codes; the output is the mean
// only when a move was found, since it is meaningful only then.
snap plane_between_two_cones(ZM_Snap_Solver& solver, const surface& s, const surface& a,
                             const surface& b, ZM_Trans* out) {
    // The only row that calls this is {P, C, C}, so both calls below end in translate_plane_cone,
    // each with the plane moving from its present place.
    ZM_Trans first;
    ZM_Trans second;
    const snap r1 = solver.translate_against_one(s, a, &first);
    const snap r2 = solver.translate_against_one(s, b, &second);
    ZM_Trans unused;
    // Only the combined code is wanted. The composed motion would chain the two moves, so it goes
    // into a variable that is not read.
    const snap result = zm_compose_solve_results(r1, &first, r2, &second, &unused);
    if (result == SNAP_MOVED) {
        // The mean shares the disagreement evenly. If one cone asks for a shift of (0, 0, 2) and
        // the other for (0, 0, -1), the plane moves by (0, 0, 0.5) and ends 1.5 from each of the
        // two wanted places.
        const QOR::vector mean =
            (first.transform().translation() + second.transform().translation()) / 2.0;
        *out = ZM_Trans(QOR::translate_transf(mean), 1.0, 1.0);
    }
    return result;
}

// Guards the unchecked downcasts of the three functions for three planes. They have no table, as
// this is the one combination they handle.
bool cone_against_three_planes(const surface& s, const surface& p1, const surface& p2,
                               const surface& p3) {
    return s.type() == C && p1.type() == P && p2.type() == P && p3.type() == P;
}

}  // namespace

// Adds a translation to a found motion so that the reference point of s ends where it began and
// only the turn or the change of size remains. It expects the motion of s itself, after any
// inversion.
void ZM_Snap_Solver::anchor_rotation(const surface& s, ZM_Trans* out) const {
    QOR::position centre;
    switch (s.type()) {
        case surface_kind::cone:
            centre = static_cast<const cone&>(s).root_point();
            break;
        case surface_kind::sphere:
            centre = static_cast<const sphere&>(s).centre();
            break;
        case surface_kind::torus:
            centre = static_cast<const torus&>(s).centre();
            break;
        case surface_kind::plane:
            centre = static_cast<const plane&>(s).root_point();
            break;
        default:
            // Other surface kinds have no reference point here, so their motion stays unchanged.
            return;
    }
    // A quarter turn about the z axis through the origin takes a centre (1, 0, 0) to (0, 1, 0).
    // The correction is then (1, -1, 0), which brings the centre back.
    const QOR::position moved = out->transform().apply(centre);
    *out = *out * ZM_Trans(QOR::translate_transf(centre - moved), 1.0, 1.0);
}

snap ZM_Snap_Solver::rotate_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    // The null second neighbour makes the blank b columns match. The flag asks for anchoring,
    // because a case may turn the surface about a point other than its own reference point.
    return dispatch(*this, rotate_one, true, s, n, nullptr, out);
}

snap ZM_Snap_Solver::scale_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    // Anchored like a rotation, so that a found change of size does not also carry the surface
    // away.
    return dispatch(*this, scale_one, true, s, n, nullptr, out);
}

snap ZM_Snap_Solver::translate_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    // Anchoring must stay off here: for a pure translation t the reference point moves by t, the
    // correction would be -t, and the found motion would cancel out.
    return dispatch(*this, translate_one, false, s, n, nullptr, out);
}

snap ZM_Snap_Solver::rotate_against_two(const surface& s, const surface& a, const surface& b,
                                        ZM_Trans* out) {
    // The order of a and b can decide the outcome. When both are tori and the moving surface is
    // not a sphere, the row with b as the torus comes first and a is ignored.
    return dispatch(*this, rotate_two, true, s, a, &b, out);
}

snap ZM_Snap_Solver::scale_against_two(const surface& s, const surface& a, const surface& b,
                                       ZM_Trans* out) {
    // Some rows use one neighbour only, so a found scale need not satisfy the other one; the
    // caller cannot tell this from the result.
    return dispatch(*this, scale_two, true, s, a, &b, out);
}

snap ZM_Snap_Solver::translate_against_two(const surface& s, const surface& a, const surface& b,
                                           ZM_Trans* out) {
    // Not anchored, for the same reason as with one neighbour.
    return dispatch(*this, translate_two, false, s, a, &b, out);
}

snap ZM_Snap_Solver::rotate_against_three_planes(const surface& s, const surface& p1,
                                                 const surface& p2, const surface& p3,
                                                 ZM_Trans* out) {
    // Anything but a cone among three planes is refused before the casts, and the output is not
    // touched.
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    const snap result = rot_cylinder_three_planes(
        static_cast<const cone&>(s), static_cast<const plane&>(p1), static_cast<const plane&>(p2),
        static_cast<const plane&>(p3), out);
    // This path does not go through dispatch, so it has to repeat the anchoring that the rotation
    // tables get there.
    if (result == SNAP_MOVED) {
        anchor_rotation(s, out);
    }
    return result;
}

snap ZM_Snap_Solver::scale_against_three_planes(const surface& s, const surface& p1,
                                                const surface& p2, const surface& p3,
                                                ZM_Trans* out) {
    // The check has to precede the casts in the call below, which would otherwise treat another
    // surface kind as a cone or plane.
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    // Not re-anchored: the case places the cone itself.
    return scale_cone_three_planes(static_cast<const cone&>(s), static_cast<const plane&>(p1),
                                   static_cast<const plane&>(p2), static_cast<const plane&>(p3),
                                   out);
}

snap ZM_Snap_Solver::translate_against_three_planes(const surface& s, const surface& p1,
                                                    const surface& p2, const surface& p3,
                                                    ZM_Trans* out) {
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    // The motion is returned as the case found it, since anchoring would take the translation away
    // again.
    return translate_cone_three_planes(static_cast<const cone&>(s), static_cast<const plane&>(p1),
                                       static_cast<const plane&>(p2), static_cast<const plane&>(p3),
                                       out);
}
