// The solver's entry points: the sequential solve of a surface against one,
// two or three neighbours on copies of their equations, and the choice of
// solve by the number of neighbours.

#include <memory>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

using surface_copy = std::unique_ptr<surface>;

// Copies of the SURFACEs' equations; empty when one is missing or has no
// equation, which the solves answer as not achievable.
std::vector<surface_copy> equation_copies(std::initializer_list<SURFACE*> surfaces) {
    std::vector<surface_copy> copies;
    for (SURFACE* s : surfaces) {
        if (s == nullptr || !s->has_equation()) {
            return {};
        }
        copies.emplace_back(s->equation().make_copy());
    }
    return copies;
}

bool any_spline(const std::vector<surface_copy>& copies) {
    for (const surface_copy& c : copies) {
        if (c->type() == surface_kind::spline) {
            return true;
        }
    }
    return false;
}

}  // namespace

snap ZM_Snap_Solver::sequential_solve(surface& moving, solve_step rotate, solve_step scale,
                                      solve_step translate, ZM_Trans* out) {
    bool moved = false;
    bool held = false;
    const solve_step steps[] = {rotate, scale, translate};
    for (std::size_t i = 0; i < 3; ++i) {
        ZM_Trans step;
        const snap result = steps[i](moving, &step);
        if (result == SNAP_UNREACHABLE) {
            return SNAP_UNREACHABLE;
        }
        // A translation without rule ends the solve; what the steps before
        // composed into out stays there, but out means nothing on this code.
        if (result == SNAP_NO_RULE && i == 2) {
            return SNAP_NO_RULE;
        }
        if (result == SNAP_MOVED) {
            zm_transform_surface(moving, step);
            *out = *out * step;
            moved = true;
        }
        held = held || result == SNAP_HOLDS;
    }
    return moved ? SNAP_MOVED : (held ? SNAP_HOLDS : SNAP_NO_RULE);
}

snap ZM_Snap_Solver::snap_to_surface(SURFACE* s, SURFACE* n, ZM_Trans* out) {
    const std::vector<surface_copy> c = equation_copies({s, n});
    if (c.empty() || any_spline(c)) {
        return SNAP_UNREACHABLE;
    }
    const surface& neighbour = *c[1];
    return sequential_solve(
        *c[0], [&](const surface& m, ZM_Trans* t) { return rotate_against_one(m, neighbour, t); },
        [&](const surface& m, ZM_Trans* t) { return scale_against_one(m, neighbour, t); },
        [&](const surface& m, ZM_Trans* t) { return translate_against_one(m, neighbour, t); }, out);
}

snap ZM_Snap_Solver::snap_to_two_surfaces(SURFACE* s, SURFACE* a, SURFACE* b, ZM_Trans* out) {
    const std::vector<surface_copy> c = equation_copies({s, a, b});
    if (c.empty() || any_spline(c)) {
        return SNAP_UNREACHABLE;
    }
    const surface& first = *c[1];
    const surface& second = *c[2];
    return sequential_solve(
        *c[0],
        [&](const surface& m, ZM_Trans* t) { return rotate_against_two(m, first, second, t); },
        [&](const surface& m, ZM_Trans* t) { return scale_against_two(m, first, second, t); },
        [&](const surface& m, ZM_Trans* t) { return translate_against_two(m, first, second, t); },
        out);
}

snap ZM_Snap_Solver::snap_to_three_planes(SURFACE* s, SURFACE* p1, SURFACE* p2, SURFACE* p3,
                                          ZM_Trans* out) {
    const std::vector<surface_copy> c = equation_copies({s, p1, p2, p3});
    if (c.empty() || any_spline(c)) {
        return SNAP_UNREACHABLE;
    }
    const surface& a = *c[1];
    const surface& b = *c[2];
    const surface& d = *c[3];
    return sequential_solve(
        *c[0],
        [&](const surface& m, ZM_Trans* t) { return rotate_against_three_planes(m, a, b, d, t); },
        [&](const surface& m, ZM_Trans* t) { return scale_against_three_planes(m, a, b, d, t); },
        [&](const surface& m, ZM_Trans* t) {
            return translate_against_three_planes(m, a, b, d, t);
        },
        out);
}

snap ZM_Snap_Solver::solve_by_neighbour_count(SURFACE* s, ENTITY_LIST& neighbours, ZM_Trans* out) {
    std::vector<SURFACE*> listed;
    for (int i = 0; i < neighbours.count(); ++i) {
        if (neighbours[i] != nullptr) {
            listed.push_back(static_cast<SURFACE*>(neighbours[i]));
        }
    }
    if (listed.empty()) {
        return SNAP_UNREACHABLE;
    }
    if (listed.size() == 1) {
        return snap_to_surface(s, listed[0], out);
    }
    if (listed.size() == 3 && s != nullptr && s->has_equation() &&
        s->equation().type() == surface_kind::cone) {
        bool all_planes = true;
        for (SURFACE* n : listed) {
            all_planes =
                all_planes && n->has_equation() && n->equation().type() == surface_kind::plane;
        }
        if (all_planes) {
            // A failed three-plane solve may have composed steps into out:
            // the two-surface solve starts again from what the caller gave.
            const ZM_Trans given = *out;
            const snap result = snap_to_three_planes(s, listed[0], listed[1], listed[2], out);
            if (result != SNAP_UNREACHABLE) {
                return result;
            }
            *out = given;
        }
    }
    return snap_to_two_surfaces(s, listed[0], listed[1], out);
}

// In the tangent stage a found move is recorded in the surface's snap node;
// a surface without a node records nothing.
snap ZM_Snap_Solver::snap_to_faces(SURFACE* s, ENTITY_LIST& neighbours, ZM_Trans* out) {
    const snap result = solve_by_neighbour_count(s, neighbours, out);
    const ATTRIB_ZM_AGGR_ANALYTIC* aggregate = find_aggr_analytic(body);
    if (result != SNAP_MOVED || aggregate == nullptr || aggregate->stage() != 1) {
        return result;
    }
    if (const ATTRIB_ZM_SURFACE_SNAP* attrib = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(s)) {
        if (ZM_SurfSnap* node = attrib->get_zm_surf_snap()) {
            node->set_transformation(*out);
        }
    }
    return result;
}

snap ZM_Snap_Solver::snap_two_faces(FACE* f, FACE* g, ZM_Trans* out) {
    if (f == nullptr || g == nullptr) {
        return SNAP_UNREACHABLE;
    }
    return snap_to_surface(zm_get_face_geometry(f), zm_get_face_geometry(g), out);
}
