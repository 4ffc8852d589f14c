/*
 * Builds detached sheet bodies by remaking a face's loops, coedges, edges and vertices from their
 * equations, positions and tolerances. One face_copier serves one face: its two maps lead from
 * each source edge or vertex to its copy, so sharing within the face survives, while two faces
 * that meet at an edge get separate copies of it. The API function makes the copies inside an
 * api_frame and gives out the last body when the frame has succeeded.
 */
#include "platform/construct/sheets_from_faces.hpp"

#include <unordered_map>

#include "platform/geom/pcurve.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"

namespace {

// Copies topology of one face; shared edges and vertices of the face are
// copied once, so a seam stays one edge with two coedges.
class face_copier {
  public:
    FACE* copy(FACE* face) {
        const SURFACE* s = face->geometry();
        // Checked before anything is built, so a refused face leaves no half-made copy.
        if (s == nullptr || !s->has_equation()) {
            intersect_raise(intersect_error::UNSUPPORTED_GEOMETRY,
                            "api_sheet_from_ff_to_error_stream", "a face without a surface");
        }
        LOOP* loops = nullptr;
        LOOP* last = nullptr;
        for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
            LOOP* made = copy_loop(l);
            if (last == nullptr) {
                loops = made;
            } else {
                // Appending at the tail keeps the loops in the order of the source face.
                last->set_next(made);
            }
            last = made;
        }
        auto* made = new FACE(loops, nullptr, make_surface(s->equation()), face->sense());
        made->set_sides(DOUBLE_SIDED);
        return made;
    }

  private:
    // Copies the ring of coedges. A null start or a null next means the ring does not close, and
    // that raises an error.
    LOOP* copy_loop(LOOP* l) {
        COEDGE* first = nullptr;
        COEDGE* last = nullptr;
        COEDGE* c = l->start();
        // The test comes last because a ring of one coedge is its own next: it must be copied once
        // before the walk stops.
        do {
            if (c == nullptr) {
                intersect_raise(intersect_error::INVALID_ARGUMENT,
                                "api_sheet_from_ff_to_error_stream", "an open loop");
            }
            last = new COEDGE(copy_edge(c->edge()), c->sense(), last, nullptr);
            if (const PCURVE* pc = c->geometry(); pc != nullptr && pc->has_equation()) {
                last->set_geometry(new PCURVE(pc->equation()));
            }
            if (first == nullptr) {
                first = last;
            }
            c = c->next();
        } while (c != l->start());
        // Joins the two ends of the chain into a ring; with a single coedge it ends up linked to
        // itself.
        last->set_next(first);
        first->set_previous(last);
        return new LOOP(first);
    }

    // Returns the copy already made when the edge comes up again, as the second coedge of a seam
    // does.
    EDGE* copy_edge(EDGE* e) {
        if (auto found = edges_.find(e); found != edges_.end()) {
            return found->second;
        }
        CURVE* curve = e->geometry() != nullptr && e->geometry()->has_equation()
                           ? make_curve(e->geometry()->equation())
                           : nullptr;
        // A closed edge has one vertex at both ends; the second lookup finds the first copy, so
        // the edge stays closed.
        VERTEX* start = copy_vertex(e->start());
        VERTEX* end = copy_vertex(e->end());
        EDGE* made = nullptr;
        // Tolerant edges need their own type, or the copy would lose its tolerance.
        if (is_TEDGE(e)) {
            made = new TEDGE(start, end, curve, e->sense(), e->get_convexity(),
                             static_cast<TEDGE*>(e)->get_tolerance());
        } else {
            made = new EDGE(start, end, curve, e->sense(), e->get_convexity());
        }
        // Only a stored range is carried over; an edge without one gets a copy without one.
        if (e->has_stored_param_range()) {
            made->set_param_range(e->param_range());
        }
        edges_.emplace(e, made);
        return made;
    }

    VERTEX* copy_vertex(VERTEX* v) {
        if (v == nullptr) {
            return nullptr;
        }
        if (auto found = vertices_.find(v); found != vertices_.end()) {
            return found->second;
        }
        auto* point = new APOINT(v->position());
        VERTEX* made = is_TVERTEX(v) ? new TVERTEX(point, v->get_tolerance()) : new VERTEX(point);
        vertices_.emplace(v, made);
        return made;
    }

    // Keyed by source entity, with the copy as the value.
    std::unordered_map<const EDGE*, EDGE*> edges_;
    std::unordered_map<const VERTEX*, VERTEX*> vertices_;
};

}  // namespace

BODY* sheet_from_face_copy(FACE* face) {
    if (face == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "sheet_from_face_copy", "no face");
    }
    // A new copier for each call keeps the sheets from sharing edges or vertices.
    face_copier copier;
    return new BODY(new LUMP(new SHELL(copier.copy(face))));
}

outcome api_sheet_from_ff_to_error_stream(int count, FACE* const* faces, BODY*& body,
                                          HISTORY_STREAM* stream) {
    // Cleared first, so that a failed call leaves it null.
    body = nullptr;
    BODY* made = nullptr;
    outcome result = api_frame(bb_type::api, [&] {
        // A count of 0 is accepted even with a null array: the frame succeeds and `body` stays
        // null.
        if (count < 0 || (count > 0 && faces == nullptr)) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "api_sheet_from_ff_to_error_stream",
                            "no faces");
        }
        for (int i = 0; i < count; ++i) {
            made = sheet_from_face_copy(faces[i]);
            // Handed over one at a time: if the face at index 2 fails, the stream has already been
            // given the sheets of faces 0 and 1.
            if (stream != nullptr) {
                stream->take(made);
            }
        }
    });
    if (result.ok()) {
        body = made;
    }
    return result;
}
