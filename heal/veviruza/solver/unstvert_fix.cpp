// Unstable_Vertex_Solver::fix_unstable_vertices: one common point for every
// vertex where more than three analytic faces meet, without the graph of
// the unstable-vertex stage.
//
// The working records are plain lists of this file: nothing of them enters
// the model, and the curves and points made to classify a group are lost
// again once their vertex is fixed.

#include <new>
#include <utility>
#include <vector>

#include "heal/veviruza/attrib/agbldutl.hpp"
#include "heal/veviruza/attrib/aggranal.hpp"
#include "heal/veviruza/geom_bld/ent_check.hpp"
#include "heal/veviruza/geom_bld/pos_check.hpp"
#include "heal/veviruza/geom_bld/vertex_place.hpp"
#include "heal/veviruza/solver/case_geometry.hpp"
#include "heal/veviruza/solver/constructions.hpp"
#include "heal/veviruza/solver/snap_solver.hpp"
#include "heal/veviruza/solver/unstvert.hpp"
#include "heal/veviruza/solver/uv_group_attribs.hpp"
#include "heal/veviruza/util/topology_queries.hpp"
#include "heal/veviruza/util/vertex_walks.hpp"
#include "platform/base/transf.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

constexpr const char* source_file = "heal/veviruza/solver/unstvert_fix";

// The curves and points made while one vertex is fixed. They never join the
// model, so they are lost with the record, also when an error unwinds.
class scratch_entities {
  public:
    scratch_entities() = default;
    scratch_entities(const scratch_entities&) = delete;
    scratch_entities& operator=(const scratch_entities&) = delete;
    ~scratch_entities() {
        for (ENTITY* e : items_) {
            try {
                if (!e->is_lost() && e->use_count() == 0) {
                    e->lose();
                }
            } catch (...) {
                // The enclosing frame's roll-back takes the entity back.
            }
        }
    }
    template <class T>
    T* keep(T* e) {
        if (e != nullptr) {
            items_.push_back(e);
        }
        return e;
    }

  private:
    std::vector<ENTITY*> items_;
};

// A vertex of more than three analytic faces, with their surfaces (each
// once, in face order).
struct unstable_vertex {
    VERTEX* vertex = nullptr;
    ENTITY_LIST faces;
    ENTITY_LIST surfaces;
};

// What a group of surfaces leaves free at a vertex.
enum class freedom { point, curve, surface };

struct classified_group {
    GROUP* group = nullptr;
    freedom kind = freedom::surface;
    QOR::position point;
    CURVE* curve = nullptr;
    SURFACE* surface = nullptr;
};

SURFACE* surface_of_face(ENTITY* face) {
    return face == nullptr ? nullptr : zm_get_face_geometry(static_cast<FACE*>(face));
}

// Every analytic surface gets a group of its own unless it has one.
void give_own_group(SURFACE* surface) {
    if (zm_find_uvertex_group_attrib(surface) == nullptr) {
        new (source_file, __LINE__)
            ATTRIB_ZM_UVERTEX_GROUP(surface, new (source_file, __LINE__) GROUP);
    }
}

std::vector<unstable_vertex> find_unstable_vertices(BODY* body) {
    std::vector<unstable_vertex> found;
    ENTITY_LIST vertices;
    get_entities_of_type(VERTEX_TYPE, body, vertices);
    for (int i = 0; i < vertices.count(); ++i) {
        unstable_vertex rec;
        rec.vertex = static_cast<VERTEX*>(vertices[i]);
        zm_get_non_spline_faces_around_vertex(rec.vertex, rec.faces);
        if (rec.faces.count() <= 3) {
            continue;
        }
        for (int f = 0; f < rec.faces.count(); ++f) {
            if (SURFACE* s = surface_of_face(rec.faces[f])) {
                rec.surfaces.add(s);
            }
        }
        for (int s = 0; s < rec.surfaces.count(); ++s) {
            give_own_group(static_cast<SURFACE*>(rec.surfaces[s]));
        }
        found.push_back(std::move(rec));
    }
    return found;
}

// 1 when the first surface already is tangent to (or coincides with) the
// second within the body's limits.
bool already_tangent(BODY* body, SURFACE* a, SURFACE* b) {
    ZM_Snap_Solver context(body);
    ZM_Trans unused;
    return context.snap_to_surface(a, b, &unused) == SNAP_HOLDS;
}

void merge_tangent_pairs_at_vertices(BODY* body, const std::vector<unstable_vertex>& records) {
    for (const unstable_vertex& rec : records) {
        const ENTITY_LIST& s = rec.surfaces;
        for (int j = 0; j < s.count(); ++j) {
            for (int k = j + 1; k < s.count(); ++k) {
                auto* a = static_cast<SURFACE*>(s[j]);
                auto* b = static_cast<SURFACE*>(s[k]);
                if (already_tangent(body, a, b)) {
                    zm_merge_uvertex_groups(a, b);
                }
            }
        }
    }
}

// The surfaces on either side of an edge that joins two unstable vertices,
// each unordered pair once, in the order met.
std::vector<std::pair<SURFACE*, SURFACE*>> surface_pairs_across_shared_edges(
    const std::vector<unstable_vertex>& records) {
    std::vector<ENTITY_LIST> edge_groups(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        zm_edges_between_listed_faces(records[i].faces, edge_groups[i]);
    }
    std::vector<std::pair<SURFACE*, SURFACE*>> pairs;
    auto known = [&pairs](const SURFACE* a, const SURFACE* b) {
        for (const auto& p : pairs) {
            if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < edge_groups.size(); ++i) {
        for (std::size_t j = i + 1; j < edge_groups.size(); ++j) {
            for (int e = 0; e < edge_groups[i].count(); ++e) {
                auto* edge = static_cast<EDGE*>(edge_groups[i][e]);
                if (!edge_groups[j].contains(edge) || edge->coedge() == nullptr) {
                    continue;
                }
                COEDGE* coedge = edge->coedge();
                COEDGE* partner = coedge->partner_or_null();
                SURFACE* s1 = surface_of_face(get_face_of_coedge(coedge));
                SURFACE* s2 =
                    partner == nullptr ? nullptr : surface_of_face(get_face_of_coedge(partner));
                if (s1 == nullptr || s2 == nullptr || s1 == s2 ||
                    zm_find_uvertex_group_attrib(s1) == nullptr ||
                    zm_find_uvertex_group_attrib(s2) == nullptr || known(s1, s2)) {
                    continue;
                }
                pairs.emplace_back(s1, s2);
            }
        }
    }
    return pairs;
}

// The members of the group that are among the vertex's surfaces, in member
// order.
ENTITY_LIST group_members_at(const GROUP* group, const ENTITY_LIST& vertex_surfaces) {
    ENTITY_LIST members;
    for (int i = 0; i < group->count(); ++i) {
        ENTITY* m = group->member(i);
        if (vertex_surfaces.contains(m)) {
            members.add(m);
        }
    }
    return members;
}

// What the group leaves free at the vertex: the point where its surfaces
// meet, else the curve where two of them meet, else its first surface. Two
// surfaces nearly tangent to each other are not intersected: where they
// meet is ill-defined.
classified_group classify_group(GROUP* group, const unstable_vertex& rec, double reach,
                                scratch_entities& scratch) {
    classified_group result;
    result.group = group;
    const ENTITY_LIST s = group_members_at(group, rec.surfaces);
    result.surface = s.count() > 0 ? static_cast<SURFACE*>(s[0]) : nullptr;
    std::vector<CURVE*> curves;
    for (int i = 0; i < s.count(); ++i) {
        for (int j = i + 1; j < s.count(); ++j) {
            auto* a = static_cast<SURFACE*>(s[i]);
            auto* b = static_cast<SURFACE*>(s[j]);
            ZM_Snap_Solver defaults(nullptr);
            ZM_Trans unused;
            CURVE* c = nullptr;
            if (defaults.snap_to_surface(a, b, &unused) != SNAP_MOVED &&
                zm_intersect_surfaces_near_vertex(a, b, c, rec.vertex, reach) == 1) {
                curves.push_back(scratch.keep(c));
            }
        }
    }
    if (curves.empty()) {
        return result;
    }
    result.kind = freedom::curve;
    result.curve = curves.front();
    ENTITY_LIST members = s;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        for (std::size_t j = i + 1; j < curves.size(); ++j) {
            APOINT* p = nullptr;
            if (zm_intersect_curves_near_vertex(curves[i], curves[j], p, rec.vertex, reach) == 1 &&
                zm_pos_on_all_surfaces(scratch.keep(p)->coords(), members, 0) == 1) {
                result.kind = freedom::point;
                result.point = p->coords();
                return result;
            }
        }
    }
    return result;
}

// The distinct groups of the vertex's surfaces, in surface order.
std::vector<GROUP*> groups_at(const unstable_vertex& rec) {
    std::vector<GROUP*> groups;
    for (int i = 0; i < rec.surfaces.count(); ++i) {
        GROUP* g = zm_uvertex_group_of(rec.surfaces[i]);
        bool seen = g == nullptr;
        for (const GROUP* known : groups) {
            seen = seen || known == g;
        }
        if (!seen) {
            groups.push_back(g);
        }
    }
    return groups;
}

void translate_group(const GROUP* group, const QOR::vector& by) {
    if (by.len() == 0.0) {
        return;
    }
    const QOR::transf move = QOR::translate_transf(by);
    for (int i = 0; i < group->count(); ++i) {
        ENTITY* m = group->member(i);
        if (is_SURFACE(m)) {
            static_cast<SURFACE*>(m)->transform(move);
        }
    }
}

// The foot of p on what the group leaves free; false when the projection
// fails (or the group has nothing to project on).
bool foot_on_group(const classified_group& g, const QOR::position& p, QOR::position& foot) {
    switch (g.kind) {
        case freedom::point:
            foot = g.point;
            return true;
        case freedom::curve:
            return g.curve->has_equation() && zm_foot_on_curve(g.curve->equation(), p, foot);
        case freedom::surface:
            return g.surface != nullptr && g.surface->has_equation() &&
                   zm_foot_on_surface(g.surface->equation(), p, foot);
    }
    return false;
}

void move_vertex(VERTEX* vertex, const QOR::position& to) {
    zm_set_vertex_geometry(vertex, new (source_file, __LINE__) APOINT(to));
}

// The group the vertex is placed by: the first point group, else the first
// curve group, else the first surface group.
const classified_group* most_constrained(const std::vector<classified_group>& groups) {
    for (freedom kind : {freedom::point, freedom::curve, freedom::surface}) {
        for (const classified_group& g : groups) {
            if (g.kind == kind) {
                return &g;
            }
        }
    }
    return nullptr;
}

// Places the vertex on its most constrained group and translates every
// other group through it. 1 when the vertex is then still off one of its
// surfaces.
int fix_vertex(const unstable_vertex& rec, double reach) {
    scratch_entities scratch;
    std::vector<classified_group> groups;
    for (GROUP* g : groups_at(rec)) {
        groups.push_back(classify_group(g, rec, reach, scratch));
    }
    const classified_group* first = most_constrained(groups);
    if (first == nullptr) {
        return 0;
    }
    const QOR::position at = zm_get_vertex_position(rec.vertex);
    QOR::position foot;
    if (foot_on_group(*first, at, foot)) {
        const bool near_enough = first->kind != freedom::surface ||
                                 (foot - at).len() <= 10.0 * zm_vertex_geombuild_tol(rec.vertex);
        // A vertex already in place keeps its point.
        if (near_enough && (foot - at).len() > 0.0) {
            move_vertex(rec.vertex, foot);
        }
    }
    const QOR::position v = zm_get_vertex_position(rec.vertex);
    for (const classified_group& g : groups) {
        if (&g != first && foot_on_group(g, v, foot)) {
            translate_group(g.group, v - foot);
        }
    }
    ENTITY_LIST all = rec.surfaces;
    const int off = zm_pos_on_all_surfaces(v, all, 0) == 1 ? 0 : 1;
    for (int i = 1; i < rec.surfaces.count(); ++i) {
        zm_merge_uvertex_groups(rec.surfaces[0], rec.surfaces[i]);
    }
    return off;
}

// Groups of the fix carry no representative: which surface stands for a
// group is for the graph builder to choose.
void clear_representatives(const std::vector<unstable_vertex>& records) {
    for (const unstable_vertex& rec : records) {
        for (int i = 0; i < rec.surfaces.count(); ++i) {
            const GROUP* g = zm_uvertex_group_of(rec.surfaces[i]);
            for (int m = 0; g != nullptr && m < g->count(); ++m) {
                ATTRIB_ZM_UVERTEX_GROUP* a = zm_find_uvertex_group_attrib(g->member(m));
                if (a != nullptr && a->get_representative() != nullptr) {
                    a->set_representative(nullptr);
                }
            }
        }
    }
}

}  // namespace

int Unstable_Vertex_Solver::fix_unstable_vertices() {
    ATTRIB_ZM_AGGR_ANALYTIC* aggr = body_ == nullptr ? nullptr : find_aggr_analytic(body_);
    if (aggr == nullptr) {
        return -1;
    }
    set_tolerances();
    const std::vector<unstable_vertex> records = find_unstable_vertices(body_);
    merge_tangent_pairs_at_vertices(body_, records);
    for (const auto& [a, b] : surface_pairs_across_shared_edges(records)) {
        if (already_tangent(body_, a, b)) {
            zm_merge_uvertex_groups(a, b);
        }
    }
    const double reach = 5.0 * aggr->tol();
    int off = 0;
    for (const unstable_vertex& rec : records) {
        off += fix_vertex(rec, reach);
    }
    clear_representatives(records);
    aggr->solver_globals_for_change().vertex_count = off;
    return off > 0 ? 1 : 0;
}
