/*
 * Builds one compound from the bodies in a list, with a single bridge converting all of them. The
 * caller's flag chooses between stored and fitting pcurves. Each body adds its wires first, then
 * its lumps.
 */
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "platform/exchange/internal/model_to_shape_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/topology.hpp"

namespace exchange_internal {

// Files keep what the model holds, its pcurves among it. The compound is
// flat: solids, shells and wires side by side, whatever body they came
// from.
TopoDS_Shape shape_from_bodies(const ENTITY_LIST& bodies, bool as_written) {
    const intersect_internal::pcurve_source pcurves =
        as_written ? intersect_internal::pcurve_source::stored
                   : intersect_internal::pcurve_source::fitting;
    intersect_internal::shape_bridge bridge(pcurves, false);
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (int i = 0; i < bodies.count(); ++i) {
        // Null entries aside, the list may hold other entities; these are left out without a
        // message.
        if (!is_BODY(bodies[i])) {
            continue;
        }
        auto* body = static_cast<BODY*>(bodies[i]);
        for (WIRE* w = body->wire(); w != nullptr; w = w->next()) {
            builder.Add(all, bridge.wire_shape(w));
        }
        for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
            const TopoDS_Shape shape = bridge.lump_shape(lump);
            if (shape.ShapeType() == TopAbs_SOLID) {
                builder.Add(all, shape);
                continue;
            }
            // A lump that does not come back as a solid is opened one level and its children are
            // added one by one; adding the shape itself would nest it.
            for (TopoDS_Iterator shells(shape); shells.More(); shells.Next()) {
                builder.Add(all, shells.Value());
            }
        }
    }
    return all;
}

}  // namespace exchange_internal
