/*
 * Measures signed areas and volumes. Areas are added up face by face through ent_area_prop, while
 * volumes go through body_volume, which gathers closed shells into Open CASCADE solids and
 * integrates those. Results are zeroed before each api_frame is entered, so a refused argument
 * reads as 0 and not as an earlier measurement.
 */
#include "platform/construct/mass_properties.hpp"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS_Solid.hxx>

#include <cmath>

#include "platform/base/tolerances.hpp"
#include "platform/intersect/area_properties.hpp"
#include "platform/intersect/internal/measure_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/topology.hpp"

namespace {

struct lump_volume {
    double volume = 0.0;
    bool open = false;
};

// The lumps' shells closed into solids; open shells are counted, not
// measured.
lump_volume body_volume(BODY* body, double accuracy) {
    intersect_internal::shape_bridge bridge;
    lump_volume result;
    for (LUMP* lump = body->lump(); lump != nullptr; lump = lump->next()) {
        BRep_Builder builder;
        TopoDS_Solid solid;
        builder.MakeSolid(solid);
        bool any = false;
        for (SHELL* s = lump->shell(); s != nullptr; s = s->next()) {
            const TopoDS_Shell shell = bridge.shell_shape(s);
            if (!BRep_Tool::IsClosed(shell)) {
                result.open = true;
                continue;
            }
            // All closed shells of a lump share one solid, so a cavity subtracts by its sign: an
            // outer shell of 8 and an inward-facing one of -1 give 7.
            builder.Add(solid, shell);
            any = true;
        }
        // A lump with no closed shell leaves the solid empty, and it is not integrated.
        if (any) {
            result.volume += intersect_internal::signed_volume(solid, accuracy);
        }
    }
    return result;
}

void require_accuracy(double accuracy, const char* where) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(accuracy > 0.0)) {
        massprop_raise(massprop_error::BAD_ACCURACY, where);
    }
}

}  // namespace

outcome TRV_MASSPROP::compute_area() {
    area_ = 0.0;
    return api_frame(bb_type::none, [&] {
        require_accuracy(accuracy_, "TRV_MASSPROP::compute_area");
        if (entity_ != nullptr && is_FACE(entity_)) {
            area_ = ent_area_prop(static_cast<FACE*>(entity_), accuracy_);
            return;
        }
        if (entity_ == nullptr || !is_BODY(entity_)) {
            massprop_raise(massprop_error::NOT_A_BODY_OR_FACE, "TRV_MASSPROP::compute_area");
        }
        // Summed in a local, so a face that fails halfway leaves area_ at 0 and not at a partial
        // total.
        double sum = 0.0;
        for (LUMP* l = static_cast<BODY*>(entity_)->lump(); l != nullptr; l = l->next()) {
            for (SHELL* s = l->shell(); s != nullptr; s = s->next()) {
                for (FACE* f = s->first_face(); f != nullptr; f = f->next_face()) {
                    sum += ent_area_prop(f, accuracy_);
                }
            }
        }
        area_ = sum;
    });
}

outcome TRV_MASSPROP::compute_volume() {
    volume_ = 0.0;
    return api_frame(bb_type::none, [&] {
        require_accuracy(accuracy_, "TRV_MASSPROP::compute_volume");
        if (entity_ == nullptr || !is_BODY(entity_)) {
            massprop_raise(massprop_error::NOT_A_BODY_OR_FACE, "TRV_MASSPROP::compute_volume",
                           "a volume needs a body");
        }
        const lump_volume measured = body_volume(static_cast<BODY*>(entity_), accuracy_);
        // Stored before the checks below, so get_volume still gives the measured value after an
        // OPEN_SHELL or INSIDE_OUT failure. A signed volume of -8 succeeds while the option is off
        // and fails while it is on.
        volume_ = measured.volume;
        if (get_healer_special().get_value() == 0) {
            return;
        }
        // Tested before the sign, so a body that is both open and inside out reports OPEN_SHELL.
        if (measured.open) {
            massprop_raise(massprop_error::OPEN_SHELL, "TRV_MASSPROP::compute_volume");
        }
        if (measured.volume < -QOR::get_resabs()) {
            massprop_raise(massprop_error::INSIDE_OUT, "TRV_MASSPROP::compute_volume");
        }
    });
}

outcome api_body_mass_pr(BODY* body, const QOR::position&, const QOR::unit_vector&, int selection,
                         double accuracy, double& volume, QOR::position* centroid) {
    volume = 0.0;
    return api_frame(bb_type::none, [&] {
        require_accuracy(accuracy, "api_body_mass_pr");
        if (body == nullptr) {
            massprop_raise(massprop_error::INVALID_ARGUMENT, "api_body_mass_pr", "no body");
        }
        // A selection below 2 skips the work only when no centroid is wanted; otherwise the volume
        // is measured and returned as well.
        if (selection < 2 && centroid == nullptr) {
            return;
        }
        volume = body_volume(body, accuracy).volume;
        // A zero volume has no centre of mass to divide out, so the caller's centroid keeps its
        // old value.
        if (centroid != nullptr && volume != 0.0) {
            intersect_internal::shape_bridge bridge;
            gp_Pnt c;
            intersect_internal::signed_volume(bridge.body_shape(body), accuracy, &c);
            *centroid = QOR::position(c.X(), c.Y(), c.Z());
        }
    });
}

outcome api_ent_area(ENTITY* face, double accuracy, double& area) {
    TRV_MASSPROP props;
    props.set_data(face);
    props.set_accuracy(accuracy);
    outcome result = props.compute_area();
    // Copied whatever the outcome; after a failure it is the 0 that compute_area began with.
    area = props.get_area();
    return result;
}
