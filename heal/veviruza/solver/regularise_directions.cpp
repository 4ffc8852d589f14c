// The evening-out steps that turn and slide surfaces: plane normals and cone
// and torus axes laid onto the coordinate axes, onto one another and onto
// their perpendiculars; planes around a cone turned into tangency with it or
// spaced by a cylinder's diameter; axis lines that nearly coincide made to
// coincide. Each change backs up what it changes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/edgmbld.hpp"
#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/rebuild_after_solve.hpp"
#include "heal/veviruza/solver/regularise.hpp"
#include "heal/veviruza/solver/regularise_impl.hpp"
#include "heal/veviruza/solver/snap_attribs.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/surface_snap_node.hpp"
#include "heal/veviruza/util/point_grid.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "heal/veviruza/util/wrapper.hpp"
#include "platform/base/tolerances.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"

bool zm_out_node_surfaces(const SURFACE* surface, ENTITY_LIST& surfaces) {
    const ATTRIB_ZM_SURFACE_SNAP* attrib = ATTRIB_ZM_SURFACE_SNAP::get_snap_node(surface);
    const ZM_SurfSnap* node = attrib == nullptr ? nullptr : attrib->get_zm_surf_snap();
    if (node == nullptr) {
        return false;
    }
    const ENTITY_LIST& outs = node->out_nodes();
    for (int i = 0; i < outs.count(); ++i) {
        if (is_ZM_SurfSnap(outs[i])) {
            SURFACE* s = static_cast<ZM_SurfSnap*>(outs[i])->owner_surface();
            if (s != nullptr && s->has_equation()) {
                surfaces.add(s);
            }
        }
    }
    return true;
}

namespace {

constexpr double right_angle = M_PI / 2.0;
// Below this a rotation limit is rounded up to a power of ten, so that the
// limit of a face with nearly tangent edges does not fall to noise.
constexpr double rounded_limit = 1e-4;

bool holds_or_moves(snap result) {
    return result == SNAP_HOLDS || result == SNAP_MOVED;
}

// A direction that faces' axes may be laid onto. Mark 0: a coordinate axis
// or a face's own direction; mark 1: a perpendicular of two such. A base
// has given its perpendiculars with every other base already.
struct candidate_direction {
    QOR::unit_vector direction;
    int mark = 0;
    bool base = false;
};

// The candidate directions in the order they came, with a grid of their
// lines (each direction and its opposite) for the search of those near a
// direction. A faceted body brings hundreds of directions and, through
// their perpendiculars, hundreds of thousands of candidates: scanning them
// all for every face and for every new perpendicular grows with the fourth
// power of the body's directions.
class candidate_directions {
  public:
    // Searches reach at most `reach` (as a distance between points of the
    // unit sphere); a few times that as the cell side keeps both the cells
    // a search meets and the candidates in each few.
    explicit candidate_directions(double reach) : grid_(4.0 * reach) {}

    std::size_t size() const { return list_.size(); }
    candidate_direction& operator[](std::size_t i) { return list_[i]; }

    void add(const QOR::unit_vector& d, int mark, bool base) {
        const int index = static_cast<int>(list_.size());
        list_.push_back({d, mark, base});
        for (const QOR::unit_vector& end : {d, -d}) {
            zm_grid_cell cell{};
            if (grid_.cell_of(tip_of(end), cell)) {
                grid_.add(cell, index);
            }
        }
    }

    // The candidates whose lines lie within r of u's, and perhaps a few
    // more, in their order, as indices.
    void near(const QOR::unit_vector& u, double r, std::vector<int>& found) const {
        found.clear();
        grid_.within(tip_of(u), r, [&](int index) { found.push_back(index); });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }

  private:
    static QOR::position tip_of(const QOR::unit_vector& d) {
        return QOR::position(d.x(), d.y(), d.z());
    }

    std::vector<candidate_direction> list_;
    zm_point_grid grid_;
};

// The smallest tangency value of the edges around the face's vertices (the
// largest sine between the faces' normals along an edge): a face that meets
// a neighbour nearly tangentially may turn only by that much, or the
// tangency would be lost. -1 when no edge has the value; a 0 is replaced
// by the next value.
double edge_tangency_limit(FACE* face) {
    ENTITY_LIST edges;
    zm_get_edges_around_vertices(face, edges);
    double limit = -1.0;
    for (int i = 0; i < edges.count(); ++i) {
        const auto* attrib = find_edge_geombuild_attrib(static_cast<EDGE*>(edges[i]));
        if (attrib == nullptr) {
            continue;
        }
        const double value = attrib->get_edge_data().largest;
        if (value >= 0.0 && (value <= limit || limit <= 0.0)) {
            limit = value;
        }
    }
    return limit;
}

// Sets the solver's maximum angle for one solve and restores it on leaving,
// also when the solve raises.
class rotation_limit_scope {
  public:
    rotation_limit_scope(ZM_Snap_Solver& solver, double limit)
        : solver_(solver), previous_(solver.max_angle) {
        solver_.set_rot_tol(limit);
    }
    ~rotation_limit_scope() { solver_.set_rot_tol(previous_); }
    rotation_limit_scope(const rotation_limit_scope&) = delete;
    rotation_limit_scope& operator=(const rotation_limit_scope&) = delete;

  private:
    ZM_Snap_Solver& solver_;
    double previous_;
};

void move_surface(SURFACE* s, const ZM_Trans& motion) {
    zm_transform_surface(s->equation_for_update(), motion);
}

// Moves a plane that the evening-out fits to a cone, and sets it again on
// its faces so that the rebuild makes their edges again; not when an edge
// against a spline face could not follow.
void move_plane_keeping_fixed_edges(BODY* body, SURFACE* plane, const ZM_Trans& motion) {
    zm_move_surface_keeping_fixed_edges(body, plane, [&] {
        move_surface(plane, motion);
        const ENTITY_LIST faces = zm_faces_on_surface(body, plane);
        for (int i = 0; i < faces.count(); ++i) {
            faces[i]->backup();
            zm_set_face_geometry(static_cast<FACE*>(faces[i]), plane);
        }
    });
}

// Whether the cylinder's axis passes strictly between the plane through
// `root` and the parallel plane through `foot`, both normal to `normal`.
bool axis_between(const cone& cylinder, const QOR::position& root, const QOR::position& foot,
                  const QOR::unit_vector& normal) {
    const double from_root = QOR::dot(cylinder.root_point() - root, normal);
    const double from_foot = QOR::dot(cylinder.root_point() - foot, normal);
    return from_root * from_foot < 0.0;
}

// Whether turning the face moves none of its vertices further than a
// surface may move. A turn within the angle limit still carries the far
// corners of a wide face a long way: a top 200 long turned by 0.0005
// radians about its middle would move them by 0.07, a change of shape the
// neighbouring faces and the rebuild cannot follow.
bool turn_keeps_vertices_in_reach(const ENTITY_LIST& faces, const QOR::transf& turn, double reach) {
    ENTITY_LIST vertices;
    for (int i = 0; i < faces.count(); ++i) {
        get_entities_of_type(VERTEX_TYPE, faces[i], vertices);
    }
    for (int i = 0; i < vertices.count(); ++i) {
        const QOR::position p = zm_get_vertex_position(static_cast<VERTEX*>(vertices[i]));
        if (QOR::distance(p * turn, p) > reach) {
            return false;
        }
    }
    return true;
}

// Whether the rebuild could still lay every edge of the face between the
// turned surface and the surface across the edge: the line where they cross
// must pass within reach of the edge's vertices. Facets of a smooth shape
// meet their neighbours at angles below the turning limit; laying one onto
// a neighbour's direction leaves two parallel planes along their edge, and
// laying it onto any other direction moves their crossing far from it.
bool turn_keeps_edges_in_reach(FACE* face, const surface& turned, double reach) {
    const SURFACE* own = zm_get_face_geometry(face);
    ENTITY_LIST edges;
    zm_get_edges_of_entity(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        ENTITY_LIST faces;
        zm_get_faces_around_edge(edge, faces);
        for (int j = 0; j < faces.count(); ++j) {
            const SURFACE* other = zm_regular_face_surface(static_cast<FACE*>(faces[j]));
            if (faces[j] == face || other == nullptr || other == own) {
                continue;
            }
            for (VERTEX* v : {edge->start(), edge->end()}) {
                if (v != nullptr && zm_gap_over_angle(turned, other->equation(),
                                                      zm_get_vertex_position(v)) > reach) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The distance of the point from the surface; the largest double where it
// cannot be projected.
double distance_from(const surface& s, const QOR::position& p) {
    QOR::position foot;
    if (zm_wrap_surface_point_perp(s, p, &foot, nullptr, nullptr, nullptr, 0) == 0) {
        return std::numeric_limits<double>::max();
    }
    return QOR::distance(p, foot);
}

// Where the tangent planes of the three surfaces at their feet of p meet;
// false where one cannot be projected to or two of them are parallel.
bool tangent_planes_meet(const surface* const (&surfaces)[3], const QOR::position& p,
                         QOR::position& meet) {
    plane tangent[3];
    for (int i = 0; i < 3; ++i) {
        QOR::position foot;
        QOR::unit_vector normal;
        if (zm_wrap_surface_point_perp(*surfaces[i], p, &foot, &normal, nullptr, nullptr, 0) == 0) {
            return false;
        }
        tangent[i] = plane(foot, normal);
    }
    straight common;
    return zm_intersect_planes(tangent[0], tangent[1], &common) == 1 &&
           zm_intersect_line_plane(common, tangent[2], &meet) == 1;
}

// How far, as a share of the largest move of a surface, a turn may carry the
// point where a corner's three surfaces meet. The rebuild lays the corner's
// edges again and then the corner where they cross; on faceted bodies
// corners carried further than this were left off some of their edges.
constexpr double corner_reach = 0.5;

// Whether every vertex of the face keeps a place on the surfaces round it
// once the face's surface has turned. The rebuild moves a vertex of three
// surfaces to where they meet, which lies far off where they are nearly
// parallel, as the facets of a smooth shape are; and four or more surfaces
// meet at one point only while each passes through it, so a corner that
// five or six facets share must stay on the turned one as closely as it
// lies on the face now.
bool turn_keeps_corners(FACE* face, const surface& current, const surface& turned, double reach) {
    const SURFACE* own = zm_get_face_geometry(face);
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, face, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        auto* v = static_cast<VERTEX*>(vertices[i]);
        ENTITY_LIST around;
        zm_get_faces_around_vertex(v, around);
        ENTITY_LIST others;
        for (int j = 0; j < around.count(); ++j) {
            SURFACE* s = zm_regular_face_surface(static_cast<FACE*>(around[j]));
            if (s != nullptr && s != own) {
                others.add(s);
            }
        }
        const QOR::position p = zm_get_vertex_position(v);
        if (others.iteration_count() > 2) {
            if (distance_from(turned, p) > distance_from(current, p) + QOR::get_resabs()) {
                return false;
            }
        } else if (others.iteration_count() == 2) {
            const surface* const three[3] = {&turned, &static_cast<SURFACE*>(others[0])->equation(),
                                             &static_cast<SURFACE*>(others[1])->equation()};
            QOR::position meet;
            if (!tangent_planes_meet(three, p, meet) || QOR::distance(meet, p) > reach) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void ZM_Snap_Solver::rotate_face_axis_to_direction(FACE* face, const QOR::vector& target,
                                                   int reversed) {
    QOR::unit_vector wanted;
    if (!zm_unit_direction(reversed != 0 ? -target : target, 0.0, wanted)) {
        return;
    }
    SURFACE* s = zm_regular_face_surface(face);
    QOR::unit_vector current;
    if (s == nullptr || zm_surface_direction(s->equation(), current) == 0) {
        return;
    }
    double limit = std::max(std::min(max_angle, edge_tangency_limit(face)), same_angle_tol);
    if (limit > 0.0 && limit < rounded_limit) {
        limit = std::pow(10.0, std::ceil(std::log10(limit)));
    }
    ZM_Trans turn;
    snap result = SNAP_NO_RULE;
    {
        const rotation_limit_scope scope(*this, limit);
        result = solve_rotation(current, wanted, 0.0, &turn);
    }
    // A hold needs no change, and leaving the surface untouched keeps an
    // exact model exactly as it was.
    if (result != SNAP_MOVED) {
        return;
    }
    anchor_rotation(s->equation(), &turn);
    ENTITY_LIST turned;
    turned.add(face);
    if (!turn_keeps_vertices_in_reach(turned, turn.transform(), max_move)) {
        return;
    }
    const std::unique_ptr<surface> turned_surface(s->equation().make_copy());
    zm_transform_surface(*turned_surface, turn);
    if (!turn_keeps_edges_in_reach(face, *turned_surface, max_move) ||
        !turn_keeps_corners(face, s->equation(), *turned_surface, corner_reach * max_move)) {
        return;
    }
    // A turn that an edge against a spline face could not follow is not
    // made: the rebuild after the solve leaves such an edge where it is.
    zm_move_surface_keeping_fixed_edges(face, [&] {
        face->backup();
        move_surface(s, turn);
        zm_set_face_geometry(face, s);
    });
}

void ZM_Snap_Solver::snap_directions(ENTITY_LIST& faces) {
    // A line within the rotation limit of a candidate's lies within twice
    // the limit of it on the unit sphere; the margin covers rounding.
    const double limit = std::max({max_angle, same_angle_tol, QOR::get_resnor()});
    const double reach = 2.0 * limit + 1e-9;
    // Beyond these a candidate is surely neither parallel nor perpendicular
    // within the limit, and the solves are not asked.
    const double least_parallel_cosine = reach < right_angle ? std::cos(reach) - 1e-9 : 0.0;
    const double most_perpendicular_cosine = reach < right_angle ? std::sin(reach) + 1e-9 : 1.0;
    // Lines parallel within resnor, as a known candidate is told.
    const double known_reach = 2.0 * QOR::get_resnor() + 1e-12;
    candidate_directions candidates(reach);
    std::vector<QOR::unit_vector> bases;
    for (const QOR::unit_vector& axis : {QOR::x_axis, QOR::y_axis, QOR::z_axis}) {
        candidates.add(axis, 0, true);
        bases.push_back(axis);
    }
    std::vector<int> near;
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        SURFACE* s = zm_regular_face_surface(face);
        QOR::unit_vector u;
        if (s == nullptr || zm_surface_direction(s->equation(), u) == 0) {
            continue;
        }
        QOR::unit_vector target = u;
        bool found = false;
        int parallel = -1;
        // The first parallel candidate in order is the target; without one,
        // the last perpendicular one gives it (each perpendicular match
        // replaces the one before).
        candidates.near(u, reach, near);
        for (const int c : near) {
            const QOR::unit_vector& d = candidates[static_cast<std::size_t>(c)].direction;
            ZM_Trans turn;
            if (std::abs(QOR::dot(u, d)) >= least_parallel_cosine &&
                holds_or_moves(solve_rotation(u, d, 0.0, &turn))) {
                target = d;
                found = true;
                parallel = c;
                break;
            }
        }
        for (std::size_t c = candidates.size(); parallel < 0 && c-- > 0;) {
            const QOR::unit_vector& d = candidates[c].direction;
            if (std::abs(QOR::dot(u, d)) > most_perpendicular_cosine) {
                continue;
            }
            ZM_Trans square;
            const snap perpendicular = solve_rotation(u, d, right_angle, &square);
            if (perpendicular == SNAP_HOLDS || perpendicular == SNAP_MOVED) {
                target = perpendicular == SNAP_HOLDS ? u : u * square.transform();
                found = true;
                break;
            }
        }
        if (found) {
            rotate_face_axis_to_direction(face, target, QOR::dot(u, target) < 0.0 ? 1 : 0);
        }
        if (parallel >= 0) {
            candidate_direction& match = candidates[static_cast<std::size_t>(parallel)];
            // A face direction met before, or a perpendicular already taken
            // as a base, gives nothing new.
            if (match.mark == 0 || match.base) {
                continue;
            }
            match.base = true;
        } else {
            candidates.add(target, 0, true);
        }
        // The perpendiculars of the new base direction and each earlier one.
        // A cross product of parallel bases gives no direction, and one
        // parallel to a known candidate would never be its first match.
        for (const QOR::unit_vector& b : bases) {
            QOR::unit_vector across;
            if (!zm_unit_direction(QOR::cross(target, b), QOR::get_resnor(), across)) {
                continue;
            }
            candidates.near(across, known_reach, near);
            const bool known = std::any_of(near.begin(), near.end(), [&](int c) {
                return zm_directions_parallel(across,
                                              candidates[static_cast<std::size_t>(c)].direction);
            });
            if (!known) {
                candidates.add(across, 1, false);
            }
        }
        bases.push_back(target);
    }
}

int ZM_Snap_Solver::space_planes_by_cylinder_diameter(const cone& cylinder, ENTITY_LIST& planes) {
    const double diameter = 2.0 * zm_cone_radius(cylinder);
    for (int i = 0; i < planes.count(); ++i) {
        for (int j = i + 1; j < planes.count(); ++j) {
            auto* first = static_cast<SURFACE*>(planes[i]);
            auto* second = static_cast<SURFACE*>(planes[j]);
            if (first == nullptr || second == nullptr ||
                first->equation().type() != surface_kind::plane ||
                second->equation().type() != surface_kind::plane) {
                continue;
            }
            const auto& p = static_cast<const plane&>(first->equation());
            const auto& q = static_cast<const plane&>(second->equation());
            if (zm_angle_matches(p.normal(), q.normal(), 0.0, same_angle_tol) == 0) {
                continue;
            }
            QOR::position foot;
            if (!zm_foot_on_surface(q, p.root_point(), foot)) {
                return 0;
            }
            // Only planes on the two sides of the cylinder touch it across
            // its diameter: coincident planes, or two on one side, are left.
            if (!axis_between(cylinder, p.root_point(), foot, p.normal())) {
                continue;
            }
            const QOR::vector apart = foot - p.root_point();
            const double delta = diameter - apart.len();
            QOR::unit_vector away;
            if (std::abs(delta) <= same_scale_tol || std::abs(delta) > max_move ||
                !zm_unit_direction(apart, 0.0, away)) {
                continue;
            }
            move_plane_keeping_fixed_edges(body, second,
                                           ZM_Trans(QOR::translate_transf(away * delta), 1.0, 1.0));
        }
    }
    return 1;
}

int ZM_Snap_Solver::snap_planes_to_cone(FACE* face) {
    SURFACE* s = zm_regular_face_surface(face);
    ENTITY_LIST neighbours;
    if (s == nullptr || s->equation().type() != surface_kind::cone ||
        !zm_out_node_surfaces(s, neighbours)) {
        return 1;
    }
    ENTITY_LIST planes;
    for (int i = 0; i < neighbours.count(); ++i) {
        if (static_cast<SURFACE*>(neighbours[i])->equation().type() == surface_kind::plane) {
            planes.add(neighbours[i]);
        }
    }
    const auto& k = static_cast<const cone&>(s->equation());
    if (k.cylinder()) {
        return space_planes_by_cylinder_diameter(k, planes);
    }
    for (int i = 0; i < planes.count(); ++i) {
        auto* p = static_cast<SURFACE*>(planes[i]);
        ZM_Trans turn;
        if (rot_plane_cone(static_cast<const plane&>(p->equation()), k, &turn) != SNAP_MOVED) {
            continue;
        }
        anchor_rotation(p->equation(), &turn);
        if (turn_keeps_vertices_in_reach(zm_faces_on_surface(body, p), turn.transform(),
                                         max_move)) {
            move_plane_keeping_fixed_edges(body, p, turn);
        }
    }
    return 1;
}

void ZM_Snap_Solver::snap_axis_lines(ENTITY_LIST& faces) {
    std::vector<straight> lines = {straight(QOR::position(0, 0, 0), QOR::x_axis),
                                   straight(QOR::position(0, 0, 0), QOR::y_axis),
                                   straight(QOR::position(0, 0, 0), QOR::z_axis)};
    for (int i = 0; i < faces.count(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        SURFACE* s = zm_regular_face_surface(face);
        if (s == nullptr) {
            continue;
        }
        straight axis;
        if (s->equation().type() == surface_kind::cone) {
            axis = zm_axis_line(static_cast<const cone&>(s->equation()));
        } else if (s->equation().type() == surface_kind::torus) {
            axis = zm_axis_line(static_cast<const torus&>(s->equation()));
        } else {
            continue;
        }
        const QOR::position root = axis.root_point();
        bool matched = false;
        for (const straight& line : lines) {
            QOR::position foot;
            if (!zm_directions_parallel(axis.direction(), line.direction()) ||
                !zm_foot_on_curve(line, root, foot) || QOR::distance(root, foot) > max_move) {
                continue;
            }
            matched = true;
            if (QOR::distance(root, foot) > same_scale_tol) {
                zm_move_surface_keeping_fixed_edges(face, [&] {
                    face->backup();
                    move_surface(s, ZM_Trans(QOR::translate_transf(foot - root), 1.0, 1.0));
                    zm_set_face_geometry(face, s);
                });
            }
            break;
        }
        if (!matched) {
            lines.push_back(axis);
        }
    }
}
