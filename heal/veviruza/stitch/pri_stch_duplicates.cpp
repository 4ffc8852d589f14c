// Bodies that are the same face twice, as a face imported twice gives: the
// later copy has nothing to stitch to but the first, and is kept out of the
// stitch passes.

#include <algorithm>
#include <cmath>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/stitch/pri_stch.hpp"
#include "heal/veviruza/stitch/pri_stch_impl.hpp"
#include "heal/veviruza/util/point_grid.hpp"
#include "heal/veviruza/util/positions.hpp"
#include "platform/base/containers.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/spline.hpp"
#include "platform/geom/surface.hpp"
#include "platform/kernel/entity_boxes.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"

namespace {

// Finds bodies whose first face repeats the first face of an earlier body and moves them from the
// working list to a second one. A point grid over the low corners of the face boxes narrows the
// candidates, and each remaining pair goes through tests of box, surface, vertices, coedges and,
// on closed surfaces, orientation, where the first failure ends the comparison. One tolerance x is
// handed down through all the distance tests. Directions are compared by dot product against the
// constant below: for unit vectors, 0.9998 allows about 1.1 degrees between them.
constexpr double same_direction = 0.9998;

bool same_corners(const QOR::box& a, const QOR::box& b, double x) {
    return zm_points_within(a.low(), b.low(), x) && zm_points_within(a.high(), b.high(), x);
}

// The control nets agree point by point in one of four orders: as they are,
// u reversed, v reversed, or both, followed together.
bool same_control_nets(const bs3_surf_def* s1, const bs3_surf_def* s2, double x) {
    // Equal counts and degrees are required before any points are fetched, so a null surface or a
    // differing layout ends the test cheaply.
    if (s1 == nullptr || s2 == nullptr || bs3_surface_ncu(s1) != bs3_surface_ncu(s2) ||
        bs3_surface_ncv(s1) != bs3_surface_ncv(s2) ||
        bs3_surface_degree_u(s1) != bs3_surface_degree_u(s2) ||
        bs3_surface_degree_v(s1) != bs3_surface_degree_v(s2)) {
        return false;
    }
    int nu = 0;
    int nv = 0;
    int nu2 = 0;
    int nv2 = 0;
    const qstd::qor_vector<QOR::position> p = bs3_surface_control_points(s1, nu, nv);
    const qstd::qor_vector<QOR::position> q = bs3_surface_control_points(s2, nu2, nv2);
    if (nu != nu2 || nv != nv2 || p.size() != q.size()) {
        return false;
    }
    // An order that fails at one point stays false for the rest of the net, so a match must hold
    // in a single order throughout and cannot be pieced together from several.
    bool orders[4] = {true, true, true, true};
    for (int i = 0; i < nu; ++i) {
        for (int k = 0; k < nv; ++k) {
            const QOR::position& a = p[static_cast<std::size_t>(i * nv + k)];
            const int ri = nu - 1 - i;
            const int rk = nv - 1 - k;
            // Points are stored with v running fastest. With nu = 2 and nv = 3, point (0, 0) is
            // compared with entries 0, 3, 2 and 5 of the second net: as is, u reversed, v
            // reversed, both reversed.
            const int index[4] = {i * nv + k, ri * nv + k, i * nv + rk, ri * nv + rk};
            bool any = false;
            for (int o = 0; o < 4; ++o) {
                orders[o] =
                    orders[o] && zm_points_within(a, q[static_cast<std::size_t>(index[o])], x);
                any = any || orders[o];
            }
            if (!any) {
                return false;
            }
        }
    }
    return true;
}

// Surfaces that are not both splines count as the same only when == says so; x plays a part only
// for the control nets of two splines.
bool same_surfaces(const surface& a, const surface& b, double x) {
    if (a == b) {
        return true;
    }
    if (a.type() != surface_kind::spline || b.type() != surface_kind::spline) {
        return false;
    }
    return same_control_nets(static_cast<const spline&>(a).sur(),
                             static_cast<const spline&>(b).sur(), x);
}

bool same_vertex_points(FACE* f1, FACE* f2, double x) {
    ENTITY_LIST v1;
    ENTITY_LIST v2;
    get_vertices(f1, v1);
    get_vertices(f2, v2);
    // The counts must agree first, because the search below runs one way only, from the vertices
    // of f1 to the points of f2.
    if (v1.iteration_count() != v2.iteration_count()) {
        return false;
    }
    qstd::qor_vector<QOR::position> points;
    for (int k = 0; k < v2.count(); ++k) {
        if (v2[k] != nullptr) {
            points.push_back(zm_get_vertex_position(static_cast<VERTEX*>(v2[k])));
        }
    }
    for (int i = 0; i < v1.count(); ++i) {
        if (v1[i] == nullptr) {
            continue;
        }
        const QOR::position p = zm_get_vertex_position(static_cast<VERTEX*>(v1[i]));
        if (std::none_of(points.begin(), points.end(),
                         [&](const QOR::position& q) { return zm_points_within(p, q, x); })) {
            return false;
        }
    }
    return true;
}

// Walks each loop from its start coedge until it comes back there or next() gives null, so closed
// rings and open chains both end and no loop's start is listed twice.
qstd::qor_vector<COEDGE*> coedges_of(FACE* face) {
    qstd::qor_vector<COEDGE*> coedges;
    for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        COEDGE* first = loop->start();
        for (COEDGE* c = first; c != nullptr;) {
            coedges.push_back(c);
            c = c->next();
            if (c == first) {
                break;
            }
        }
    }
    return coedges;
}

bool has_curve(COEDGE* c) {
    return c->edge() != nullptr && zm_get_edge_geometry(c->edge()) != nullptr;
}

// all_matched stays true and both pointers stay null for a face without coedges, or when no
// matched pair has curves on both edges; the caller must test c1 before using the pair.
struct coedge_match {
    bool all_matched = true;
    COEDGE* c1 = nullptr;
    COEDGE* c2 = nullptr;
};

// For each coedge of f1 the first coedge of f2 whose mid position lies
// within x of its own; the last such pair whose edges both have curves.
coedge_match match_coedges(FACE* f1, FACE* f2, double x) {
    const qstd::qor_vector<COEDGE*> second = coedges_of(f2);
    qstd::qor_vector<QOR::position> mids;
    mids.reserve(second.size());
    for (COEDGE* c : second) {
        mids.push_back(coedge_mid_pos(c));
    }
    coedge_match match;
    for (COEDGE* c : coedges_of(f1)) {
        const QOR::position mid = coedge_mid_pos(c);
        const auto it = std::find_if(mids.begin(), mids.end(), [&](const QOR::position& q) {
            return zm_points_within(mid, q, x);
        });
        if (it == mids.end()) {
            match.all_matched = false;
            return match;
        }
        // mids was filled in the order of second, so the position found in one is the index into
        // the other.
        COEDGE* counterpart = second[static_cast<std::size_t>(it - mids.begin())];
        if (has_curve(c) && has_curve(counterpart)) {
            match.c1 = c;
            match.c2 = counterpart;
        }
    }
    return match;
}

// On a closed surface the same face can run the other way round: the
// directions must agree, or oppose with opposed normals.
bool same_orientation(const coedge_match& m) {
    const double d = QOR::dot(coedge_mid_dir(m.c1), coedge_mid_dir(m.c2));
    if (std::fabs(d) < same_direction) {
        return false;
    }
    if (d < -same_direction) {
        // When the coedges run against each other, the end of c2 lies where c1 starts, so these
        // two normals belong to the same place on the face. With d = -1 and a normal product of 1
        // the faces are held to be different.
        return QOR::dot(coedge_end_norm(m.c2), coedge_start_norm(m.c1)) <= -same_direction;
    }
    return true;
}

}  // namespace

// box1 must be the box of f1; the caller passes it in so that it is computed once for all
// candidates. The box test comes first as it rejects most cheaply, and has_equation is checked
// before either equation is read.
int zm_first_faces_coincide(FACE* f1, FACE* f2, double x, const QOR::box& box1) {
    if (f1 == nullptr || f2 == nullptr || !same_corners(box1, get_face_box(f2), x)) {
        return 0;
    }
    SURFACE* s1 = zm_get_face_geometry(f1);
    SURFACE* s2 = zm_get_face_geometry(f2);
    if (s1 == nullptr || s2 == nullptr || !s1->has_equation() || !s2->has_equation() ||
        !same_surfaces(s1->equation(), s2->equation(), x) || !same_vertex_points(f1, f2, x)) {
        return 0;
    }
    const coedge_match match = match_coedges(f1, f2, x);
    if (!match.all_matched) {
        return 0;
    }
    const surface& s = s1->equation();
    // Without a pair of curved edges there is no direction to compare, and the orientation test is
    // passed over.
    if ((s.closed_u() || s.closed_v()) && match.c1 != nullptr && !same_orientation(match)) {
        return 0;
    }
    return 1;
}

// -------- setting duplicates aside --------

namespace {

// Null for an entity that is no body, or a body lacking a lump, shell or face; such entries are
// never compared and stay in the working list.
FACE* first_face_of(ENTITY* e) {
    if (!is_entity_type(e, 0, BODY_TYPE)) {
        return nullptr;
    }
    LUMP* lump = static_cast<BODY*>(e)->lump();
    SHELL* shell = lump != nullptr ? lump->shell() : nullptr;
    return shell != nullptr ? shell->first_face() : nullptr;
}

}  // namespace

void zm_set_aside_duplicate_bodies(ENTITY_LIST& bodies, ENTITY_LIST& set_aside) {
    const double x = 25.0 * QOR::get_resabs();
    const int n = bodies.count();
    qstd::qor_vector<FACE*> faces(static_cast<std::size_t>(n), nullptr);
    qstd::qor_vector<QOR::box> boxes(static_cast<std::size_t>(n));
    qstd::qor_vector<int> far_out;
    // Faces whose boxes' low corners lie within x of each other fall into
    // the same or neighbouring cells.
    zm_point_grid grid(2.0 * x);
    for (int i = 0; i < n; ++i) {
        FACE* f = first_face_of(bodies[i]);
        if (f == nullptr) {
            continue;
        }
        faces[static_cast<std::size_t>(i)] = f;
        boxes[static_cast<std::size_t>(i)] = get_face_box(f);
        zm_grid_cell key{};
        if (grid.cell_of(boxes[static_cast<std::size_t>(i)].low(), key)) {
            grid.add(key, i);
        } else {
            // A box corner for which the grid gives no cell is kept here, so that its body still
            // takes part in the comparisons.
            far_out.push_back(i);
        }
    }
    qstd::qor_vector<char> aside(static_cast<std::size_t>(n), 0);
    qstd::qor_vector<int> later;
    for (int i = 0; i < n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        // A body already set aside is not used as a reference. If corners lie at 0, 0.8x and 1.6x
        // along a line, the first can take the second, but the third is measured against the first
        // only and stays.
        if (faces[ui] == nullptr || aside[ui] != 0) {
            continue;
        }
        later.clear();
        const auto take = [&](int j) {
            // Taking only later indices keeps a body from being compared with itself and makes the
            // earliest copy the one that remains.
            if (j > i && aside[static_cast<std::size_t>(j)] == 0) {
                later.push_back(j);
            }
        };
        zm_grid_cell key{};
        if (grid.cell_of(boxes[ui].low(), key)) {
            grid.around(key, take);
            for (const int j : far_out) {
                take(j);
            }
        } else {
            // Without a cell there are no neighbours to ask for, so every later body with a face
            // becomes a candidate.
            for (int j = i + 1; j < n; ++j) {
                if (faces[static_cast<std::size_t>(j)] != nullptr) {
                    take(j);
                }
            }
        }
        // Sorting makes the order of set_aside follow the list rather than the grid, and dropping
        // repeats means each candidate is tested once.
        std::sort(later.begin(), later.end());
        later.erase(std::unique(later.begin(), later.end()), later.end());
        for (const int j : later) {
            const auto uj = static_cast<std::size_t>(j);
            if (zm_first_faces_coincide(faces[ui], faces[uj], x, boxes[ui]) != 0) {
                aside[uj] = 1;
                set_aside.add(bodies[j]);
            }
        }
    }
    if (set_aside.count() == 0) {
        return;
    }
    // The list is rebuilt in its old order, without null entries; the bodies taken out live on in
    // set_aside.
    ENTITY_LIST kept;
    for (int i = 0; i < n; ++i) {
        if (bodies[i] != nullptr && aside[static_cast<std::size_t>(i)] == 0) {
            kept.add(bodies[i]);
        }
    }
    bodies = kept;
}
