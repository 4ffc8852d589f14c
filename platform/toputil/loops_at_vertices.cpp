#include <unordered_map>
#include <vector>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/edge_groups.hpp"
#include "platform/toputil/face_operations.hpp"
#include "platform/toputil/geometry_samples.hpp"
#include "platform/toputil/lumps_shells.hpp"
#include "platform/toputil/split_track_list.hpp"

namespace {

std::vector<COEDGE*> ring_of(LOOP* loop) {
    std::vector<COEDGE*> ring;
    COEDGE* c = loop->start();
    while (c != nullptr) {
        ring.push_back(c);
        c = c->next();
        if (c == loop->start()) {
            break;
        }
    }
    return ring;
}

// A loop that passes a vertex twice for a reason of its own: it uses an
// edge twice (a seam of a periodic surface, or a slit), or it holds a closed
// edge (a circle round a closed direction, or a degenerate edge at a pole
// or apex), whose vertex it passes on both sides.
bool passes_vertices_twice_by_design(const std::vector<COEDGE*>& ring) {
    std::unordered_map<const EDGE*, int> uses;
    for (const COEDGE* c : ring) {
        if (c->edge() == nullptr || c->edge()->closed() || ++uses[c->edge()] > 1) {
            return true;
        }
    }
    return false;
}

// Positions i < j in the ring of two coedges that start at one vertex, with
// at least two coedges on either side; false when the loop passes each
// vertex once, or passes one twice by design.
bool find_touch(const std::vector<COEDGE*>& ring, std::size_t& i, std::size_t& j) {
    if (passes_vertices_twice_by_design(ring)) {
        return false;
    }
    std::unordered_map<const VERTEX*, std::size_t> seen;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const auto [at, fresh] = seen.emplace(ring[k]->start(), k);
        if (!fresh && k - at->second >= 2 && ring.size() - (k - at->second) >= 2) {
            i = at->second;
            j = k;
            return true;
        }
    }
    return false;
}

// Two outer loops (two faces touching at a corner) or two inner loops (two
// holes sharing a vertex). An outer and an inner half cannot be told from
// a loop that crosses itself without a containment test, so they are left.
bool loop_types_allow(int kept, int made) {
    return kept == made && kept != loop_type::separation;
}

// Splits the loop where it touches itself at ring positions i and j: the
// coedges from i to j - 1 stay in it, those from j round to i - 1 form a
// new loop. Two outer halves of a face with no other loop give the new one
// a face of its own on the same surface; two inner halves stay in the face.
// Raises (so that the caller's trial undoes it) for any other pair.
FACE* split_loop(LOOP* loop, const std::vector<COEDGE*>& ring, std::size_t i, std::size_t j) {
    const std::size_t n = ring.size();
    COEDGE* a_first = ring[i];
    COEDGE* a_last = ring[j - 1];
    COEDGE* b_first = ring[j];
    COEDGE* b_last = ring[(i + n - 1) % n];
    VERTEX* touch = a_first->start();
    ENTITY_LIST at_touch;
    edges_ending_at_vertex(touch, at_touch);
    a_last->set_next(a_first);
    a_first->set_previous(a_last);
    b_last->set_next(b_first);
    b_first->set_previous(b_last);
    loop->set_start(a_first);
    FACE* face = loop->face();
    auto* made = new LOOP(b_first, nullptr);
    made->set_next(loop->next());
    loop->set_next(made);
    made->set_face(face);
    loop->set_bound(nullptr);
    const int kept_type = get_loop_type(loop);
    const int made_type = get_loop_type(made);
    if (!loop_types_allow(kept_type, made_type)) {
        sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                  "heal_loops_at_vertices: the halves are not loops of the face");
    }
    FACE* new_face = nullptr;
    const bool two_outer = kept_type == loop_type::periphery && made_type == loop_type::periphery;
    if (two_outer) {
        if (face->loop() != loop || loop->next() != made || made->next() != nullptr) {
            sys_error(kernel_api_error_code(kernel_api_error::API_FAILED),
                      "heal_loops_at_vertices: a face with inner loops is not split");
        }
        loop->set_next(nullptr);
        new_face = new FACE(nullptr, nullptr, face->geometry(), face->sense());
        new_face->set_sides(face->sides());
        new_face->set_cont(face->cont());
        new_face->set_loop(made);
        made->set_face(new_face);
        if (SHELL* shell = get_owner_shell(face)) {
            move_face_to_shell(new_face, shell);
            shell->set_bound(nullptr);
        }
        split_attrib(face, new_face);
        face->set_bound(nullptr);
    }
    split_attrib(loop, made);
    fix_vertex_edge_links(touch, &at_touch);
    return new_face;
}

// The faces to examine: those of the tracked entities (the faces at a
// tracked vertex), all faces of the entity without a tracker.
ENTITY_LIST faces_to_examine(ENTITY* entity, split_track_list* tracker) {
    ENTITY_LIST faces;
    if (tracker == nullptr) {
        get_faces(entity, faces);
        return faces;
    }
    const ENTITY_LIST tracked = tracker->entities();
    for (int i = 0; i < tracked.count(); ++i) {
        ENTITY* e = tracked[i];
        if (!is_VERTEX(e)) {
            get_faces(e, faces);
            continue;
        }
        ENTITY_LIST edges;
        edges_ending_at_vertex(static_cast<VERTEX*>(e), edges);
        for (int k = 0; k < edges.count(); ++k) {
            ENTITY_LIST coedges;
            coedges_of_edge(static_cast<EDGE*>(edges[k]), coedges);
            for (int m = 0; m < coedges.count(); ++m) {
                faces.add(coedge_face(static_cast<COEDGE*>(coedges[m])));
            }
        }
    }
    return faces;
}

// Splits the face's loops at every vertex where one touches itself; a split
// its halves refuse is undone and that loop left. Answers the splits made.
int split_face_loops(FACE* face, split_track_list* tracker) {
    int splits = 0;
    ENTITY_LIST loops;
    get_loops(face, loops);
    for (int l = 0; l < loops.count(); ++l) {
        auto* loop = static_cast<LOOP*>(loops[l]);
        for (bool again = true; again && !loop->is_lost();) {
            again = false;
            const std::vector<COEDGE*> ring = ring_of(loop);
            std::size_t i = 0;
            std::size_t j = 0;
            if (!find_touch(ring, i, j)) {
                break;
            }
            FACE* made = nullptr;
            const outcome trial =
                api_frame(bb_type::trial, [&] { made = split_loop(loop, ring, i, j); });
            if (!trial.ok()) {
                break;
            }
            ++splits;
            again = true;
            LOOP* second = made != nullptr ? made->loop() : loop->next();
            loops.add(second);
            if (made != nullptr && tracker != nullptr) {
                tracker->add(made);
            }
        }
    }
    return splits;
}

}  // namespace

outcome heal_loops_at_vertices(ENTITY* entity, double, double, int& count, int,
                               split_track_list* tracker, int, double) {
    return api_frame(bb_type::api, [&] {
        check_entity_usable(entity, "heal_loops_at_vertices");
        const ENTITY_LIST faces = faces_to_examine(entity, tracker);
        int splits = 0;
        for (int i = 0; i < faces.count(); ++i) {
            if (faces[i] != nullptr && !faces[i]->is_lost()) {
                splits += split_face_loops(static_cast<FACE*>(faces[i]), tracker);
            }
        }
        count += splits;
    });
}
