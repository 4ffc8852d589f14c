// The evening-out of a body's analytic surfaces before the tangent stage,
// and its size steps: radii and cone half-angles that nearly agree with one
// met earlier on the body take that value exactly. Translated models carry
// such values a little apart (one fillet radius written twice with rounding,
// a torus whose tube matches a neighbouring cylinder); evening them out first
// lets the tangent stage find exact tangencies. The steps change the model's
// surfaces in place; each change backs up the face and its surface so that
// the enclosing operation's roll-back undoes it, and none is made that an
// edge against a spline face could not follow (the rebuild after the solve
// leaves such an edge where it is).

#include "heal/veviruza/solver/regularise.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "heal/veviruza/solver/regularise_impl.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

SURFACE* zm_regular_face_surface(FACE* face) {
    SURFACE* s = face == nullptr ? nullptr : zm_get_face_geometry(face);
    return s != nullptr && s->has_equation() ? s : nullptr;
}

int zm_surface_direction(const surface& s, QOR::unit_vector& direction) {
    switch (s.type()) {
        case surface_kind::plane:
            direction = static_cast<const plane&>(s).normal();
            return 1;
        case surface_kind::cone:
            direction = static_cast<const cone&>(s).direction();
            return 1;
        case surface_kind::torus:
            direction = static_cast<const torus&>(s).normal();
            return 1;
        default:
            return 0;
    }
}

void zm_set_face_surface_radii(FACE* face, double first, double second) {
    SURFACE* s = zm_regular_face_surface(face);
    if (s == nullptr) {
        return;
    }
    if (!is_CONE(s) && !is_SPHERE(s) && !is_TORUS(s)) {
        return;
    }
    zm_move_surface_keeping_fixed_edges(face, [&] {
        face->backup();
        if (is_CONE(s)) {
            auto* k = static_cast<CONE*>(s);
            QOR::unit_vector along;
            if (first != 0.0 && zm_unit_direction(k->major_axis(), 0.0, along)) {
                k->set_major_axis(along * std::abs(first));
            }
        } else if (is_SPHERE(s)) {
            if (first != 0.0) {
                static_cast<SPHERE*>(s)->set_radius(first);
            }
        } else {
            auto* t = static_cast<TORUS*>(s);
            if (second != 0.0) {
                t->set_major_radius(second);
            }
            if (first != 0.0) {
                t->set_minor_radius(first);
            }
        }
        zm_set_face_geometry(face, s);
    });
}

namespace {

bool holds_or_moves(snap result) {
    return result == SNAP_HOLDS || result == SNAP_MOVED;
}

// The index of the first of the first `searched` known lengths onto which
// |length| scales within the solver's limits; -1 for none.
int first_reachable_length(const ZM_Snap_Solver& solver, const std::vector<double>& known,
                           double length, std::size_t searched) {
    for (std::size_t i = 0; i < searched && i < known.size(); ++i) {
        ZM_Trans unused;
        if (holds_or_moves(solver.solve_scale(std::abs(length), known[i], &unused))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A repeated value would never be the first match, so it is not kept.
void remember_length(std::vector<double>& known, double length) {
    for (double k : known) {
        if (k == length) {
            return;
        }
    }
    known.push_back(length);
}

// The radii the evening-out compares: the base radius of a cone, the signed
// radius of a sphere, the signed tube (first) and major (second) radii of a
// torus. False for other kinds.
bool read_radii(const surface& s, double& first, double& second) {
    second = 0.0;
    switch (s.type()) {
        case surface_kind::cone:
            first = zm_cone_radius(static_cast<const cone&>(s));
            return true;
        case surface_kind::sphere:
            first = static_cast<const sphere&>(s).radius();
            return true;
        case surface_kind::torus:
            first = static_cast<const torus&>(s).minor_radius();
            second = static_cast<const torus&>(s).major_radius();
            return true;
        default:
            return false;
    }
}

// A torus whose tube radius is settled: its outer equator |R| + |r| or its
// inner one ||R| - |r|| may take a radius met before (a cylinder or sphere
// the torus blends into), which fixes its major radius. A spindle torus
// (tube wider than the major radius) has only the equator its sign keeps.
// Both equators that exist then become known radii.
void even_torus_major(const ZM_Snap_Solver& solver, FACE* face, double minor, double major,
                      std::vector<double>& known, std::size_t searched) {
    const double m = std::abs(minor);
    const double big = std::abs(major);
    const bool spindle_positive = major > 0.0 && m > big;
    const bool spindle_negative = major < 0.0 && m > big;
    double found = 0.0;
    bool matched = false;
    if (!spindle_negative) {
        const int hit = first_reachable_length(solver, known, big + m, searched);
        if (hit >= 0) {
            found = known[hit] - m;
            matched = true;
        }
    }
    if (!matched && !spindle_positive && big != m) {
        const int hit = first_reachable_length(solver, known, big - m, searched);
        if (hit >= 0) {
            found = big <= m ? m - known[hit] : m + known[hit];
            matched = true;
        }
    }
    if (matched) {
        found = std::copysign(std::abs(found), major);
        if (found != major) {
            major = found;
            zm_set_face_surface_radii(face, minor, major);
        }
    }
    if (!spindle_negative) {
        remember_length(known, std::abs(major) + m);
    }
    if (!spindle_positive) {
        remember_length(known, std::abs(std::abs(major) - m));
    }
}

}  // namespace

void ZM_Snap_Solver::snap_radii(ENTITY_LIST& faces) {
    std::vector<double> known;
    // Tori first: their equators are the radii of the cylinders and spheres
    // they blend into.
    for (const bool tori : {true, false}) {
        for (int i = 0; i < faces.count(); ++i) {
            auto* face = static_cast<FACE*>(faces[i]);
            SURFACE* s = zm_regular_face_surface(face);
            double first = 0.0;
            double second = 0.0;
            if (s == nullptr || !read_radii(s->equation(), first, second) ||
                (s->equation().type() == surface_kind::torus) != tori || first == 0.0) {
                continue;
            }
            const std::size_t before = known.size();
            const int hit = first_reachable_length(*this, known, first, before);
            std::size_t searched = before;
            if (hit >= 0) {
                const double value = std::copysign(known[hit], first);
                if (value != first) {
                    first = value;
                    zm_set_face_surface_radii(face, first, second);
                }
            } else {
                remember_length(known, std::abs(first));
            }
            if (tori) {
                even_torus_major(*this, face, first, second, known, searched);
            }
        }
    }
}

void ZM_Snap_Solver::snap_cone_angles(ENTITY_LIST& faces) {
    std::vector<double> known;
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        SURFACE* s = zm_regular_face_surface(face);
        if (s == nullptr || !is_CONE(s)) {
            continue;
        }
        auto* k = static_cast<CONE*>(s);
        const double sine = k->sine_angle();
        const int hit = first_reachable_length(*this, known, sine, known.size());
        if (hit < 0) {
            remember_length(known, std::abs(sine));
            continue;
        }
        const double value = std::copysign(known[hit], sine);
        if (value == sine) {
            continue;
        }
        // The cosine keeps its sign, and with it the side the normal faces.
        const double cosine = std::sqrt(std::max(0.0, 1.0 - value * value));
        const double old_cosine = k->cosine_angle();
        zm_move_surface_keeping_fixed_edges(face, [&] {
            face->backup();
            k->set_sine_angle(value);
            k->set_cosine_angle(old_cosine > 0.0 ? cosine : -cosine);
            zm_set_face_geometry(face, s);
        });
    }
}

void ZM_Snap_Solver::normal_and_scale_snap(BODY* owner) {
    if (owner == nullptr) {
        return;
    }
    ENTITY_LIST faces;
    get_entities_of_type(FACE_TYPE, owner, faces);
    snap_radii(faces);
    snap_directions(faces);
    snap_cone_angles(faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        SURFACE* s = zm_regular_face_surface(face);
        if (s == nullptr || s->equation().type() != surface_kind::cone) {
            continue;
        }
        ENTITY_LIST neighbours;
        zm_out_node_surfaces(s, neighbours);
        int planes_and_cones = 0;
        for (int j = 0; j < neighbours.count(); ++j) {
            const int kind = static_cast<SURFACE*>(neighbours[j])->equation().type();
            planes_and_cones += kind == surface_kind::plane || kind == surface_kind::cone ? 1 : 0;
        }
        if (planes_and_cones > 1) {
            snap_planes_to_cone(face);
        }
    }
    snap_axis_lines(faces);
}
