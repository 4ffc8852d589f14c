/*
 * Flips or re-marks the faces of a body in place. The body-wide functions share one walk over
 * lumps, shells and faces, and reversal goes on down into loops and coedges. The two api_
 * functions open their own api_frame, whereas reverse_face_kern and vk_body_to_1d raise straight
 * to their caller.
 */
#include "platform/construct/body_conversion.hpp"

#include "platform/geom/pcurve.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

template <class Visit>
void for_each_face(BODY* body, Visit&& visit) {
    for (LUMP* l = body->lump(); l != nullptr; l = l->next()) {
        for (SHELL* s = l->shell(); s != nullptr; s = s->next()) {
            for (FACE* f = s->first_face(); f != nullptr; f = f->next_face()) {
                visit(f);
            }
        }
    }
}

void require_body(BODY* body, const char* where) {
    if (body == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, where, "no body");
    }
}

void reverse_loop(LOOP* loop) {
    COEDGE* start = loop->start();
    if (start == nullptr) {
        return;
    }
    COEDGE* c = start;
    int guard = 0;
    do {
        // Saved first because the link is overwritten below. In a ring A, B, C, coedge A ends with
        // next C and previous B, and the walk still moves on to B; the finished ring reads A, C,
        // B.
        COEDGE* next = c->next();
        if (next == nullptr) {
            intersect_raise(intersect_error::INVALID_ARGUMENT, "reverse_face_kern",
                            "an open loop cannot be reversed");
        }
        c->set_sense(reversed(c->sense()));
        if (PCURVE* pc = c->geometry(); pc != nullptr && pc->has_equation()) {
            pc->equation_for_update().negate();
        }
        c->set_next(c->previous());
        c->set_previous(next);
        // The count bounds the walk should the links never lead back to the start.
        c = next;
    } while (c != start && ++guard < 100000000);
}

}  // namespace

void reverse_face_kern(FACE* face) {
    if (face == nullptr) {
        intersect_raise(intersect_error::INVALID_ARGUMENT, "reverse_face_kern", "no face");
    }
    // Sense and loops must turn together: with the normal flipped, a loop left alone would run the
    // wrong way round about it.
    face->set_sense(reversed(face->sense()));
    for (LOOP* l = face->loop(); l != nullptr; l = l->next()) {
        reverse_loop(l);
    }
}

outcome api_reverse_body(BODY* body) {
    return api_frame(bb_type::api, [&] {
        require_body(body, "api_reverse_body");
        for_each_face(body, [](FACE* f) { reverse_face_kern(f); });
    });
}

void vk_body_to_1d(BODY* body) {
    require_body(body, "vk_body_to_1d");
    for_each_face(body, [](FACE* f) {
        if (f->sides() != SINGLE_SIDED) {
            f->set_sides(SINGLE_SIDED);
        }
    });
}

outcome api_body_to_2d(BODY* body) {
    return api_frame(bb_type::api, [&] {
        require_body(body, "api_body_to_2d");
        for_each_face(body, [](FACE* f) {
            // Faces that already have the wanted value are not written to, so they add nothing to
            // the rollback record.
            if (f->sides() != DOUBLE_SIDED) {
                f->set_sides(DOUBLE_SIDED);
            }
            if (f->cont() != BOTH_OUTSIDE) {
                f->set_cont(BOTH_OUTSIDE);
            }
        });
    });
}
