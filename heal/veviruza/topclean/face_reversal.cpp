/*
 * Turns a face over by flipping its sense and reversing each of its loops. The coedges linked to a
 * loop's start are listed first, then each has its sense flipped, its links exchanged and its own
 * pcurve negated, so that the parameter direction follows the new sense.
 */
#include "heal/veviruza/topclean/face_reversal.hpp"

#include "heal/veviruza/topclean/coedge_chain_impl.hpp"
#include "platform/geom/pcurve.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

void negate_own_pcurve(COEDGE* coedge) {
    PCURVE* own = coedge->geometry();
    if (own == nullptr || !own->has_equation()) {
        return;
    }
    if (own->use_count() > 1) {
        coedge->set_geometry(new PCURVE(-own->equation()));
    } else {
        own->equation_for_update().negate();
    }
}

void reverse_coedge(COEDGE* coedge) {
    coedge->set_sense(reversed(coedge->sense()));
    // The old next is held because the following line overwrites it. In a ring A, B, C, coedge B
    // ends with next A and previous C.
    COEDGE* next = coedge->next();
    coedge->set_next(coedge->previous());
    coedge->set_previous(next);
    negate_own_pcurve(coedge);
}

}  // namespace

int reverse_face_and_loops(FACE* face) {
    if (face == nullptr) {
        return 0;
    }
    face->set_sense(reversed(face->sense()));
    for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        // Gathered before any link changes: a walk along next while the
        // links are being swapped would run backwards.
        const ENTITY_LIST coedges = heal_internal::linked_coedges(loop->start());
        for (int i = 0; i < coedges.count(); ++i) {
            reverse_coedge(static_cast<COEDGE*>(coedges[i]));
        }
    }
    return 1;
}
