#include <algorithm>
#include <array>
#include <cmath>

#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/gb_util_edit.hpp"
#include "heal/veviruza/topclean/face_reversal.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/error_trap.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/base/versions.hpp"
#include "platform/construct/edges_from_geometry.hpp"
#include "platform/construct/mass_properties.hpp"
#include "platform/geom/curve.hpp"
#include "platform/intersect/containment.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// The outermost vertex found in one octant about the body's centre.
struct octant_vertex {
    VERTEX* vertex = nullptr;
    double dist_sq = -1.0;
};

int octant_of(const QOR::vector& d) {
    const int quadrant = d.x() > 0.0 ? (d.y() > 0.0 ? 0 : 3) : (d.y() > 0.0 ? 1 : 2);
    return quadrant + (d.z() > 0.0 ? 4 : 0);
}

// The octants' outermost vertices, the farthest first; octants without a
// vertex come last.
std::array<octant_vertex, 8> outermost_vertices(ENTITY_LIST& vertices, const QOR::position& centre,
                                                bool filter_centre) {
    std::array<octant_vertex, 8> octants{};
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        if (v == nullptr || v->geometry() == nullptr) {
            continue;
        }
        const QOR::vector d = v->geometry()->coords() - centre;
        const double s = d.len_sq();
        if (filter_centre && s < QOR::get_resabs()) {
            continue;
        }
        octant_vertex& o = octants[octant_of(d)];
        if (s > o.dist_sq) {
            o = {v, s};
        }
    }
    std::stable_sort(
        octants.begin(), octants.end(),
        [](const octant_vertex& a, const octant_vertex& b) { return a.dist_sq > b.dist_sq; });
    return octants;
}

// The outward normal of the face at the vertex's point; none when it
// cannot be evaluated or is zero.
bool face_normal_at_vertex(FACE* face, VERTEX* v, const QOR::position& p, bool with_guess,
                           QOR::vector& normal) {
    QOR::par_pos uv;
    const bool guessed = with_guess && get_uv_estimate_at_vertex(v, face, uv);
    const int ok = trapped_call(
        [&] { normal = face->geometry()->equation().point_normal(p, guessed ? &uv : nullptr); });
    if (ok == 0) {
        return false;
    }
    if (face->sense() == REVERSED) {
        normal = -normal;
    }
    return !normal.is_zero(QOR::get_resabs());
}

// +1 or -1 when every face at the vertex agrees on which side of it the
// direction away from the centre leaves the body; 0 otherwise.
int faces_agree(VERTEX* v, const QOR::position& p, const QOR::vector& away, ENTITY_LIST& body_faces,
                bool faces_of_body_only, bool with_guess) {
    const bool zero_normal_stops = !version_below(bv::v2190000);
    ENTITY_LIST faces;
    zm_get_faces_around_vertex(v, faces);
    int sign = 0;
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (f == nullptr || f->geometry() == nullptr || !f->geometry()->has_equation() ||
            (faces_of_body_only && !body_faces.contains(f))) {
            continue;
        }
        QOR::vector n;
        if (!face_normal_at_vertex(f, v, p, with_guess, n)) {
            if (zero_normal_stops) {
                return 0;
            }
            continue;
        }
        const double e = QOR::dot(away, n);
        if (sign == 0) {
            sign = e > 0.0 ? 1 : -1;
        } else if (sign * e <= 0.0) {
            return 0;
        }
    }
    return sign;
}

// Whether anything of the body lies beyond the point along the direction:
// then the vertex is not outermost and its faces' normals prove nothing.
bool blocked_by_ray(BODY* body, VERTEX* v, const QOR::position& p, const QOR::unit_vector& away) {
    const double resabs = QOR::get_resabs();
    const double offset = (v->get_tolerance() + resabs) * 1.2 + 10.0 * resabs;
    bool hit = true;
    error_trap([&] {
        const ray r(p + away * offset, away, 10.0 * resabs, 1);
        hit = !raytest_body(r, body).empty();
    });
    return hit;
}

// The older blocking test: a straight edge out of the body from just beyond
// the point, intersected with every face.
bool blocked_by_edge(BODY* body, ENTITY_LIST& faces, const QOR::position& p,
                     const QOR::unit_vector& away) {
    const double reach = 2.0 * get_body_box(body).diagonal() + 1.0;
    bool hit = true;
    api_frame(bb_type::undo_always, [&] {
        straight line(p + away * 1e-4, away);
        const QOR::interval range(0.0, reach);
        EDGE* edge = nullptr;
        check_outcome(api_make_edge_from_curve(line, edge, &range));
        hit = false;
        for (int i = 0; i < faces.count() && !hit; ++i) {
            hit = !vk_edge_face_int(edge, static_cast<FACE*>(faces[i])).empty();
        }
    });
    return hit;
}

int tally(int plus, int minus) {
    if (plus > 0 && minus == 0) {
        return 1;
    }
    if (minus > 0 && plus == 0) {
        return -1;
    }
    return 0;
}

}  // namespace

int zm_body_orientation_by_rays(BODY* body) {
    if (body == nullptr) {
        return 0;
    }
    const bool newer = !version_below(bv::v2160000);
    const bool by_ray = !version_below(bv::v2140000);
    const bool with_guess = !version_below(bv::v2190000);
    ENTITY_LIST faces;
    get_faces(body, faces);
    ENTITY_LIST vertices;
    get_vertices(body, vertices);
    if (vertices.iteration_count() == 0) {
        return 0;
    }
    QOR::position centre;
    if (trapped_call([&] { centre = get_body_box(body).mid(); }) == 0) {
        return 0;
    }
    int plus = 0;
    int minus = 0;
    for (const octant_vertex& o : outermost_vertices(vertices, centre, newer)) {
        if (o.vertex == nullptr) {
            continue;
        }
        const QOR::position p = o.vertex->geometry()->coords();
        const QOR::vector d = p - centre;
        if (d.is_zero(QOR::get_resabs())) {
            continue;
        }
        const QOR::unit_vector away = QOR::normalise(d);
        const int sign = faces_agree(o.vertex, p, away, faces, newer, with_guess);
        if (sign == 0) {
            continue;
        }
        const bool blocked = by_ray ? blocked_by_ray(body, o.vertex, p, away)
                                    : blocked_by_edge(body, faces, p, away);
        if (blocked) {
            continue;
        }
        if (!newer) {
            // The older form lets the first clear vertex decide alone.
            return sign;
        }
        (sign > 0 ? plus : minus) += 1;
    }
    return newer ? tally(plus, minus) : 0;
}

namespace {

// The axis along which the box is thinnest: z unless x, then y, is
// thinner.
QOR::unit_vector thinnest_axis(const QOR::box& b) {
    QOR::unit_vector axis = QOR::z_axis;
    double extent = b.z_range().length();
    if (b.x_range().length() < extent) {
        axis = QOR::x_axis;
        extent = b.x_range().length();
    }
    if (b.y_range().length() < extent) {
        axis = QOR::y_axis;
    }
    return axis;
}

// How the shell faces when it stands alone as a body: +1 outwards, -1
// inwards, 0 unknown. The stand-alone body is made and measured in a frame
// that undoes itself, so the model is left exactly as it was.
int shell_orientation(SHELL* shell) {
    int orientation = 0;
    api_frame(bb_type::undo_always, [&] {
        shell->set_next(nullptr);
        auto* alone = new BODY(new LUMP(shell));
        const int by_rays = zm_body_orientation_by_rays(alone);
        if (by_rays != 0) {
            orientation = by_rays;
            return;
        }
        const QOR::box b = get_body_box(alone);
        double volume = 0.0;
        const outcome measured = api_body_mass_pr(alone, b.mid(), thinnest_axis(b), 2, 0.1, volume);
        if (measured.ok() && std::fabs(volume) > QOR::get_resnor()) {
            orientation = volume > 0.0 ? 1 : -1;
        }
    });
    return orientation;
}

bool shell_inside_shell(SHELL* inner, SHELL* outer) {
    bool inside = false;
    error_trap([&] {
        QOR::position p;
        inside = find_shell_point(inner, p) && point_in_shell(p, outer) == point_inside;
    });
    return inside;
}

}  // namespace

void zm_merge_contained_lump(BODY* body) {
    LUMP* first = body == nullptr ? nullptr : body->lump();
    LUMP* second = first == nullptr ? nullptr : first->next();
    if (second == nullptr || zm_all_edges_manifold(body) == 0) {
        return;
    }
    SHELL* outer = first->shell();
    SHELL* inner = second->shell();
    if (outer == nullptr || inner == nullptr || !shell_inside_shell(inner, outer)) {
        return;
    }
    // A void whose orientation is unknown could face the wrong way and make
    // the solid inconsistent: it stays a lump of its own.
    const int orientation = shell_orientation(inner);
    if (orientation == 0) {
        return;
    }
    if (orientation > 0) {
        ENTITY_LIST faces;
        get_faces(inner, faces);
        for (int i = 0; i < faces.count(); ++i) {
            reverse_face_and_loops(static_cast<FACE*>(faces[i]));
        }
    }
    second->set_shell(inner->next());
    for (SHELL* s = inner->next(); s != nullptr; s = s->next()) {
        s->set_lump(second);
    }
    inner->set_next(outer->next());
    outer->set_next(inner);
    inner->set_lump(first);
    if (second->shell() != nullptr) {
        return;
    }
    first->set_next(second->next());
    second->set_next(nullptr);
    second->lose();
}
