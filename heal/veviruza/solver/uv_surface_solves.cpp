// How the unstable-vertex stage fits the surfaces of a UV surface node to
// the vertex nodes it must pass through. A solve may try a move of the
// surface while the other vertices meet it; such a trial is always undone,
// by putting back a copy of the equation taken before (an inverse motion
// would not be exact, and is no inverse at all for a zero radius factor).
// Only snap_uv_surface moves the node's surfaces, on SNAP_MOVED.

#include <memory>
#include <vector>

#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/uv_node.hpp"
#include "heal/veviruza/solver/uv_surface_node.hpp"
#include "platform/geom/cone.hpp"
#include "platform/geom/plane.hpp"
#include "platform/geom/sphere.hpp"
#include "platform/geom/torus.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"

namespace {

// Puts the saved value back into the surface's equation.
void put_back(SURFACE* s, const surface& saved) {
    surface& live = s->equation_for_update();
    switch (saved.type()) {
        case surface_kind::plane:
            static_cast<plane&>(live) = static_cast<const plane&>(saved);
            break;
        case surface_kind::cone:
            static_cast<cone&>(live) = static_cast<const cone&>(saved);
            break;
        case surface_kind::sphere:
            static_cast<sphere&>(live) = static_cast<const sphere&>(saved);
            break;
        case surface_kind::torus:
            static_cast<torus&>(live) = static_cast<const torus&>(saved);
            break;
        default:
            break;
    }
}

// A trial move of a SURFACE for the duration of a solve step; the equation
// as it was comes back when the trial ends, also while an error unwinds.
// A trial with a result other than SNAP_MOVED moves nothing.
class trial_move {
  public:
    trial_move(SURFACE* s, snap result, const ZM_Trans& t) {
        if (result != SNAP_MOVED || s == nullptr || !s->has_equation()) {
            return;
        }
        surface_ = s;
        saved_.reset(s->equation().make_copy());
        s->backup();
        zm_transform_surface(s->equation_for_update(), t);
    }
    ~trial_move() {
        if (surface_ != nullptr) {
            put_back(surface_, *saved_);
        }
    }
    trial_move(const trial_move&) = delete;
    trial_move& operator=(const trial_move&) = delete;

  private:
    SURFACE* surface_ = nullptr;
    std::unique_ptr<surface> saved_;
};

bool is_fixed(const ZM_UVertSnap* v) {
    return v->domain().get_domain() == DOMAIN_POINT;
}

std::vector<ZM_UVertSnap*> vertex_nodes_of(const ENTITY_LIST& list) {
    std::vector<ZM_UVertSnap*> nodes;
    for (int i = 0; i < list.count(); ++i) {
        if (is_ZM_UVertSnap(list[i])) {
            nodes.push_back(static_cast<ZM_UVertSnap*>(list[i]));
        }
    }
    return nodes;
}

// The vertex meets s where it may not move s: a fixed vertex holds when it
// lies on s, a free one answers 3.
snap meet_without_moving(ZM_UVertSnap* v, SURFACE* s, double tol) {
    int result = SNAP_UNREACHABLE;
    ZM_Trans unused;
    v->meet_surface(s, &result, tol, 0, &unused);
    return static_cast<snap>(result);
}

}  // namespace

snap ZM_Snap_Solver::snap_uv_surface_to_vertex(SURFACE* s, ZM_UVertSnap* v, ZM_Trans* out) {
    switch (v->domain().get_domain()) {
        case DOMAIN_POINT:
            return surface_through_point(s->equation(), v, out);
        case DOMAIN_SURFACE:
        case DOMAIN_CURVE: {
            int result = SNAP_NO_RULE;
            v->meet_surface(s, &result, uv_tol(), 1, out);
            return static_cast<snap>(result);
        }
        default:
            return SNAP_UNREACHABLE;
    }
}

snap ZM_Snap_Solver::snap_uv_surface_to_two_vertices(SURFACE* s, ZM_UVertSnap* va, ZM_UVertSnap* vb,
                                                     ZM_Trans* out) {
    const double u = uv_tol();
    if (!is_fixed(va) && !is_fixed(vb)) {
        int r1 = SNAP_NO_RULE;
        int r2 = SNAP_NO_RULE;
        ZM_Trans t1;
        ZM_Trans t2;
        va->meet_surface(s, &r1, u, 1, &t1);
        {
            // The second vertex meets s where the first one's move puts it.
            trial_move moved(s, static_cast<snap>(r1), t1);
            vb->meet_surface(s, &r2, u, 1, &t2);
        }
        if (r2 == SNAP_MOVED && r1 == SNAP_HOLDS) {
            // The first vertex must still lie on its domain once s moved.
            trial_move moved(s, SNAP_MOVED, t2);
            r1 = va->recompute_domain(u);
        }
        if (r1 != SNAP_MOVED || r2 != SNAP_MOVED) {
            return zm_compose_solve_results(static_cast<snap>(r1), &t1, static_cast<snap>(r2), &t2,
                                            out);
        }
    } else if (is_fixed(va) != is_fixed(vb)) {
        ZM_UVertSnap* fixed = is_fixed(va) ? va : vb;
        ZM_UVertSnap* other = is_fixed(va) ? vb : va;
        ZM_Trans t;
        const snap r = surface_through_point(s->equation(), fixed, &t);
        int r_other = SNAP_NO_RULE;
        ZM_Trans t_other;
        {
            trial_move moved(s, r, t);
            other->meet_surface(s, &r_other, u, 1, &t_other);
        }
        if (r_other != SNAP_MOVED) {
            return zm_compose_solve_results(r, &t, static_cast<snap>(r_other), &t_other, out);
        }
    }
    // Both vertices are fixed now: s goes through both points.
    if (is_fixed(va) && is_fixed(vb)) {
        return surface_through_two_points(s->equation(), va, vb, out);
    }
    return SNAP_NO_RULE;
}

snap ZM_Snap_Solver::snap_uv_surface_to_three_vertices(SURFACE* s, ZM_UVertSnap* va,
                                                       ZM_UVertSnap* vb, ZM_UVertSnap* vc,
                                                       ZM_Trans* out) {
    if (is_fixed(va) && is_fixed(vb) && is_fixed(vc)) {
        return surface_through_three_points(s->equation(), va, vb, vc, out);
    }
    snap fit = SNAP_HOLDS;
    ZM_Trans t;
    if (is_fixed(va) && is_fixed(vb)) {
        fit = surface_through_two_points(s->equation(), va, vb, &t);
    } else if (is_fixed(vb) && is_fixed(vc)) {
        fit = surface_through_two_points(s->equation(), vb, vc, &t);
    } else if (is_fixed(vc) && is_fixed(va)) {
        fit = surface_through_two_points(s->equation(), vc, va, &t);
    } else {
        for (ZM_UVertSnap* v : {va, vb, vc}) {
            if (is_fixed(v)) {
                fit = surface_through_point(s->equation(), v, &t);
            }
        }
    }
    if (fit != SNAP_HOLDS && fit != SNAP_MOVED) {
        return SNAP_UNREACHABLE;
    }
    trial_move moved(s, fit, t);
    snap result = fit;
    ZM_Trans composed = t;
    for (ZM_UVertSnap* v : {va, vb, vc}) {
        const snap met = meet_without_moving(v, s, uv_tol());
        result = zm_compose_solve_results(result, &composed, met, nullptr, &composed);
    }
    if (result == SNAP_MOVED) {
        *out = composed;
    }
    return result;
}

snap ZM_Snap_Solver::snap_uv_surface_to_vertices(SURFACE* s, const ENTITY_LIST& vertex_nodes,
                                                 ZM_Trans* out) {
    const std::vector<ZM_UVertSnap*> all = vertex_nodes_of(vertex_nodes);
    std::vector<ZM_UVertSnap*> fixed;
    for (ZM_UVertSnap* v : all) {
        if (is_fixed(v)) {
            fixed.push_back(v);
        }
    }
    snap fit = SNAP_HOLDS;
    ZM_Trans t;
    if (fixed.size() == 1) {
        fit = surface_through_point(s->equation(), fixed[0], &t);
    } else if (fixed.size() == 2) {
        fit = surface_through_two_points(s->equation(), fixed[0], fixed[1], &t);
    } else if (fixed.size() >= 3) {
        fit = surface_through_three_points(s->equation(), fixed[0], fixed[1], fixed[2], &t);
    }
    snap met = SNAP_HOLDS;
    {
        trial_move moved(s, fit, t);
        for (ZM_UVertSnap* v : all) {
            const snap r = meet_without_moving(v, s, uv_tol());
            if (r != SNAP_HOLDS) {
                met = r;
            }
        }
    }
    return zm_compose_solve_results(fit, &t, met, nullptr, out);
}

snap ZM_Snap_Solver::snap_uv_surfaces_to_vertex(ZM_UVSurfSnap* node, ZM_UVertSnap* v,
                                                ZM_Trans* out) {
    ENTITY_LIST shared;
    v->get_common_analytic_surfaces_from_node(node, shared);
    switch (shared.count()) {
        case 1:
            return snap_uv_surface_to_vertex(static_cast<SURFACE*>(shared[0]), v, out);
        case 2:
            return snap_two_surfaces_to_vertex(v, shared, uv_tol(), out);
        case 3:
            return snap_three_surfaces_to_vertex(v, shared, uv_tol(), out);
        default:
            return SNAP_UNREACHABLE;
    }
}

snap ZM_Snap_Solver::snap_uv_surface(ZM_UVSurfSnap* node, const ENTITY_LIST& vertex_nodes) {
    if (node == nullptr) {
        return SNAP_UNREACHABLE;
    }
    const std::vector<ZM_UVertSnap*> vertices = vertex_nodes_of(vertex_nodes);
    const ENTITY_LIST& surfaces = node->surfaces();
    ZM_Trans out;
    snap result = SNAP_UNREACHABLE;
    if (surfaces.count() == 1 && is_SURFACE(surfaces[0]) &&
        static_cast<SURFACE*>(surfaces[0])->has_equation()) {
        auto* s = static_cast<SURFACE*>(surfaces[0]);
        switch (vertices.size()) {
            case 0:
                break;
            case 1:
                result = snap_uv_surface_to_vertex(s, vertices[0], &out);
                break;
            case 2:
                result = snap_uv_surface_to_two_vertices(s, vertices[0], vertices[1], &out);
                break;
            case 3:
                result = snap_uv_surface_to_three_vertices(s, vertices[0], vertices[1], vertices[2],
                                                           &out);
                break;
            default:
                result = snap_uv_surface_to_vertices(s, vertex_nodes, &out);
                break;
        }
    } else if (surfaces.count() > 1 && vertices.size() == 1) {
        result = snap_uv_surfaces_to_vertex(node, vertices[0], &out);
    }
    if (result == SNAP_MOVED) {
        node->set_surface_modify(1);
        for (int i = 0; i < surfaces.count(); ++i) {
            if (is_SURFACE(surfaces[i]) && static_cast<SURFACE*>(surfaces[i])->has_equation()) {
                auto* s = static_cast<SURFACE*>(surfaces[i]);
                s->backup();
                zm_transform_surface(s->equation_for_update(), out);
            }
        }
    }
    return result;
}
