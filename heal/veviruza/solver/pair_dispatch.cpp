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

struct dispatch_row {
    kind s;
    kind a;
    kind b;
    // Null while the case solver of the row is not built: the row still
    // matches and answers SNAP_NO_RULE, so that no later row takes its types.
    case_call call;
    bool swap;
};

bool matches(kind column, const surface* value) {
    return column == any || (value != nullptr && value->type() == column);
}

snap dispatch(ZM_Snap_Solver& solver, std::span<const dispatch_row> table, bool anchors,
              const surface& s, const surface& a, const surface* b, ZM_Trans* out) {
    for (const dispatch_row& row : table) {
        if (!matches(row.s, &s) || !matches(row.a, &a) || !matches(row.b, b)) {
            continue;
        }
        if (row.call == nullptr) {
            return SNAP_NO_RULE;
        }
        const snap result = row.call(solver, s, a, b == nullptr ? a : *b, out);
        if (result == SNAP_MOVED) {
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
// The rows whose case solver is not built yet answer SNAP_NO_RULE.

constexpr dispatch_row rotate_one[] = {
    {P, P, any, nullptr, false},  // rot_plane_plane (s, n)
    {P, C, any, nullptr, false},  // rot_plane_cone (s, n)
    {P, T, any, nullptr, false},  // rot_plane_torus (s, n)
    {C, P, any, nullptr, true},   // rot_plane_cone (n, s)
    {C, C, any, nullptr, false},  // rot_cone_cone (s, n)
    {C, T, any, nullptr, false},  // rot_cone_torus (s, n)
    {T, C, any, nullptr, true},   // rot_cone_torus (n, s)
    {T, T, any, nullptr, false},  // rot_torus_torus (s, n)
    {T, P, any, nullptr, true},   // rot_plane_torus (n, s)
};

constexpr dispatch_row rotate_two[] = {
    {P, C, C, nullptr, false},    // rot_plane_two_cylinders (s, a, b)
    {P, any, T, nullptr, false},  // rot_plane_torus (s, b)
    {P, T, any, nullptr, false},  // rot_plane_torus (s, a)
    {P, any, C, nullptr, false},  // rot_plane_cone (s, b)
    {P, C, any, nullptr, false},  // rot_plane_cone (s, a)
    {C, P, P, nullptr, false},    // rot_cylinder_two_planes (s, a, b)
    {C, P, C, nullptr, false},    // rot_cone_plane_cone (s, a, b)
    {C, C, P, nullptr, false},    // rot_cone_plane_cone (s, b, a)
    {C, C, C, nullptr, false},    // rot_cylinder_two_cylinders (s, a, b)
    {C, any, T, nullptr, false},  // rot_cone_torus (s, b)
    {C, T, any, nullptr, false},  // rot_cone_torus (s, a)
    {C, P, any, nullptr, true},   // rot_plane_cone (a, s)
    {C, any, P, nullptr, true},   // rot_plane_cone (b, s)
    {T, any, T, nullptr, false},  // rot_torus_torus (s, b)
    {T, T, any, nullptr, false},  // rot_torus_torus (s, a)
    {T, C, any, nullptr, true},   // rot_cone_torus (a, s)
    {T, any, C, nullptr, true},   // rot_cone_torus (b, s)
    {T, P, any, nullptr, true},   // rot_plane_torus (a, s)
    {T, any, P, nullptr, true},   // rot_plane_torus (b, s)
};

constexpr dispatch_row scale_one[] = {
    {C, T, any, nullptr, false},  // scale_cone_torus (s, n)
    {C, S, any, nullptr, true},   // scale_sphere_cone (n, s)
    {T, C, any, nullptr, true},   // scale_cone_torus (n, s)
    {T, T, any, nullptr, false},  // scale_torus_torus (s, n)
    {T, S, any, nullptr, true},   // scale_sphere_torus (n, s)
    {S, T, any, nullptr, false},  // scale_sphere_torus (s, n)
    {S, C, any, nullptr, false},  // scale_sphere_cone (s, n)
};

constexpr dispatch_row scale_two[] = {
    {C, P, P, nullptr, false},    // scale_cone_plane_plane (s, a, b)
    {C, P, C, nullptr, false},    // scale_cone_plane_cone (s, a, b)
    {C, C, P, nullptr, false},    // scale_cone_plane_cone (s, b, a)
    {C, C, C, nullptr, false},    // scale_cone_cone_cone (s, a, b)
    {C, S, any, nullptr, true},   // scale_sphere_cone (a, s)
    {C, any, S, nullptr, true},   // scale_sphere_cone (b, s)
    {C, T, any, nullptr, false},  // scale_cone_torus (s, a)
    {C, any, T, nullptr, false},  // scale_cone_torus (s, b)
    {S, T, T, nullptr, false},    // scale_sphere_torus_torus (s, a, b)
    {S, C, any, nullptr, false},  // scale_sphere_cone (s, a)
    {S, any, C, nullptr, false},  // scale_sphere_cone (s, b)
    {S, T, any, nullptr, false},  // scale_sphere_torus (s, a)
    {S, any, T, nullptr, false},  // scale_sphere_torus (s, b)
    {T, C, P, nullptr, false},    // scale_torus_cone_plane (s, a, b)
    {T, P, C, nullptr, false},    // scale_torus_cone_plane (s, b, a)
    {T, S, P, nullptr, false},    // scale_torus_sphere_plane (s, a, b)
    {T, P, S, nullptr, false},    // scale_torus_sphere_plane (s, b, a)
    {T, S, T, nullptr, false},    // scale_torus_sphere_torus (s, a, b)
    {T, T, S, nullptr, false},    // scale_torus_sphere_torus (s, b, a)
    {T, C, any, nullptr, true},   // scale_cone_torus (a, s)
    {T, any, C, nullptr, true},   // scale_cone_torus (b, s)
    {T, S, any, nullptr, true},   // scale_sphere_torus (a, s)
    {T, any, S, nullptr, true},   // scale_sphere_torus (b, s)
    {T, T, any, nullptr, false},  // scale_torus_torus (s, a)
    {T, any, T, nullptr, false},  // scale_torus_torus (s, b)
};

constexpr dispatch_row translate_one[] = {
    {P, P, any, nullptr, false},  // translate_plane_plane (s, n)
    {P, C, any, nullptr, false},  // translate_plane_cone (s, n)
    {P, T, any, nullptr, false},  // translate_plane_torus (s, n)
    {C, P, any, nullptr, true},   // translate_plane_cone (n, s)
    {C, C, any, nullptr, false},  // translate_cone_cone (s, n)
    {C, T, any, nullptr, false},  // translate_cone_torus (s, n)
    {C, S, any, nullptr, true},   // translate_sphere_cone (n, s)
    {T, C, any, nullptr, true},   // translate_cone_torus (n, s)
    {T, T, any, nullptr, false},  // translate_torus_torus (s, n)
    {T, P, any, nullptr, true},   // translate_plane_torus (n, s)
    {T, S, any, nullptr, true},   // translate_sphere_torus (n, s)
    {S, T, any, nullptr, false},  // translate_sphere_torus (s, n)
    {S, C, any, nullptr, false},  // translate_sphere_cone (s, n)
};

snap plane_between_two_cones(ZM_Snap_Solver& solver, const surface& s, const surface& a,
                             const surface& b, ZM_Trans* out);

constexpr dispatch_row translate_two[] = {
    {P, C, C, plane_between_two_cones, false},
    {P, any, T, nullptr, false},  // translate_plane_torus (s, b)
    {P, T, any, nullptr, false},  // translate_plane_torus (s, a)
    {C, P, P, nullptr, false},    // translate_cone_plane_plane (s, a, b)
    {C, P, C, nullptr, false},    // translate_cone_plane_cone (s, a, b)
    {C, C, P, nullptr, false},    // translate_cone_plane_cone (s, b, a)
    {C, C, C, nullptr, false},    // translate_cone_cone_cone (s, a, b)
    {C, T, any, nullptr, false},  // translate_cone_torus (s, a)
    {C, any, T, nullptr, false},  // translate_cone_torus (s, b)
    {C, S, any, nullptr, true},   // translate_sphere_cone (a, s)
    {C, any, S, nullptr, true},   // translate_sphere_cone (b, s)
    {S, C, C, nullptr, false},    // translate_sphere_cone_cone (s, a, b)
    {S, C, T, nullptr, false},    // translate_sphere_cone_torus (s, a, b)
    {S, T, C, nullptr, false},    // translate_sphere_cone_torus (s, b, a)
    {S, T, T, nullptr, false},    // translate_sphere_torus_torus (s, a, b)
    {T, P, P, nullptr, true},     // translate_plane_torus (a, s)
    {T, C, P, nullptr, false},    // translate_torus_cone_plane (s, a, b)
    {T, P, C, nullptr, false},    // translate_torus_cone_plane (s, b, a)
    {T, P, S, nullptr, false},    // translate_torus_sphere_plane (s, b, a)
    {T, S, P, nullptr, false},    // translate_torus_sphere_plane (s, a, b)
    {T, P, T, nullptr, false},    // translate_torus_torus (s, b)
    {T, T, P, nullptr, false},    // translate_torus_torus (s, a)
    {T, C, C, nullptr, false},    // translate_torus_cone_cone (s, a, b)
    {T, C, S, nullptr, false},    // translate_torus_cone_sphere (s, a, b)
    {T, S, C, nullptr, false},    // translate_torus_cone_sphere (s, b, a)
    {T, S, S, nullptr, false},    // translate_torus_sphere_sphere (s, a, b)
    {T, T, S, nullptr, false},    // translate_torus_sphere_torus (s, b, a)
    {T, S, T, nullptr, false},    // translate_torus_sphere_torus (s, a, b)
    {T, C, T, nullptr, false},    // translate_torus_cone_torus (s, a, b)
    {T, T, C, nullptr, false},    // translate_torus_cone_torus (s, b, a)
    {T, T, T, nullptr, false},    // translate_torus_torus_torus (s, a, b)
};

// A plane between two cones moves by the mean of its two plane/cone
// translations. The code composes the two codes; the output is the mean
// only when a move was found, since it is meaningful only then.
snap plane_between_two_cones(ZM_Snap_Solver& solver, const surface& s, const surface& a,
                             const surface& b, ZM_Trans* out) {
    ZM_Trans first;
    ZM_Trans second;
    const snap r1 = solver.translate_against_one(s, a, &first);
    const snap r2 = solver.translate_against_one(s, b, &second);
    ZM_Trans unused;
    const snap result = zm_compose_solve_results(r1, &first, r2, &second, &unused);
    if (result == SNAP_MOVED) {
        const QOR::vector mean =
            (first.transform().translation() + second.transform().translation()) / 2.0;
        *out = ZM_Trans(QOR::translate_transf(mean), 1.0, 1.0);
    }
    return result;
}

bool cone_against_three_planes(const surface& s, const surface& p1, const surface& p2,
                               const surface& p3) {
    return s.type() == C && p1.type() == P && p2.type() == P && p3.type() == P;
}

}  // namespace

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
            return;
    }
    const QOR::position moved = out->transform().apply(centre);
    *out = *out * ZM_Trans(QOR::translate_transf(centre - moved), 1.0, 1.0);
}

snap ZM_Snap_Solver::rotate_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    return dispatch(*this, rotate_one, true, s, n, nullptr, out);
}

snap ZM_Snap_Solver::scale_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    return dispatch(*this, scale_one, true, s, n, nullptr, out);
}

snap ZM_Snap_Solver::translate_against_one(const surface& s, const surface& n, ZM_Trans* out) {
    return dispatch(*this, translate_one, false, s, n, nullptr, out);
}

snap ZM_Snap_Solver::rotate_against_two(const surface& s, const surface& a, const surface& b,
                                        ZM_Trans* out) {
    return dispatch(*this, rotate_two, true, s, a, &b, out);
}

snap ZM_Snap_Solver::scale_against_two(const surface& s, const surface& a, const surface& b,
                                       ZM_Trans* out) {
    return dispatch(*this, scale_two, true, s, a, &b, out);
}

snap ZM_Snap_Solver::translate_against_two(const surface& s, const surface& a, const surface& b,
                                           ZM_Trans* out) {
    return dispatch(*this, translate_two, false, s, a, &b, out);
}

// The three-plane cases are not built yet: a cone against three planes has
// no rule until they are.
snap ZM_Snap_Solver::rotate_against_three_planes(const surface& s, const surface& p1,
                                                 const surface& p2, const surface& p3,
                                                 ZM_Trans* out) {
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    static_cast<void>(out);  // rot_cylinder_three_planes (s, p1, p2, p3), anchored
    return SNAP_NO_RULE;
}

snap ZM_Snap_Solver::scale_against_three_planes(const surface& s, const surface& p1,
                                                const surface& p2, const surface& p3,
                                                ZM_Trans* out) {
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    static_cast<void>(out);  // scale_cone_three_planes (s, p1, p2, p3), not anchored
    return SNAP_NO_RULE;
}

snap ZM_Snap_Solver::translate_against_three_planes(const surface& s, const surface& p1,
                                                    const surface& p2, const surface& p3,
                                                    ZM_Trans* out) {
    if (!cone_against_three_planes(s, p1, p2, p3)) {
        return SNAP_NO_RULE;
    }
    static_cast<void>(out);  // translate_cone_three_planes (s, p1, p2, p3)
    return SNAP_NO_RULE;
}
