#include "platform/intersect/area_properties.hpp"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "platform/intersect/internal/entity_checks_impl.hpp"
#include "platform/intersect/internal/measure_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"
#include "platform/intersect/intersect_errors.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/topology.hpp"

namespace {

const message_pair massprop_messages[] = {
    {"MASSPROP_INVALID_ARGUMENT", "invalid argument"},
    {"MASSPROP_NO_GEOMETRY", "entity without geometry"},
    {"MASSPROP_ENGINE_FAILURE", "mass properties could not be integrated"},
    {"MASSPROP_NOT_COMPUTED", "mass properties not computed"},
    {"MASSPROP_BAD_ACCURACY", "accuracy must be positive"},
    {"MASSPROP_NOT_A_BODY_OR_FACE", "mass properties need a body or a face"},
    {"MASSPROP_NO_FACES", "entity without faces"},
    {"MASSPROP_VOLUME_OF_SHEET", "a sheet has no volume"},
    {"MASSPROP_INSIDE_OUT", "solid inside out: volume not positive"},
    {"MASSPROP_DEGENERATE", "degenerate entity"},
    {"MASSPROP_OPEN_SHELL", "open shell: no enclosed volume"},
    {nullptr, nullptr},
};

[[maybe_unused]] const message_module& massprop_module_at_load = get_intersct_massprop_errmod();

// Runs engine integration so that its failures are mass-property errors.
template <class Work>
double measured(const char* where, Work&& work) {
    try {
        return work();
    } catch (const obri_exception&) {
        throw;
    } catch (const Standard_Failure& failure) {
        massprop_raise(massprop_error::ENGINE_FAILURE, where, failure.GetMessageString());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        massprop_raise(massprop_error::ENGINE_FAILURE, where, failure.what());
    }
}

// The relative accuracy handed to the engine's adaptive integration: the
// caller's, but never coarser than a millionth, because callers compare
// measures with resabs and with each other.
double integration_accuracy(double requested) {
    return requested > 0.0 ? std::min(requested, 1e-6) : 1e-6;
}

}  // namespace

const message_module& get_intersct_massprop_errmod() {
    static const message_module module("intersect/massprop", massprop_messages);
    return module;
}

err_mess_type massprop_error_code(int position) {
    return get_intersct_massprop_errmod().message_code(position);
}

void massprop_raise(int position, const char* where, const char* detail) {
    module_raise(get_intersct_massprop_errmod(), position, where, detail);
}

namespace intersect_internal {

double signed_area(const TopoDS_Shape& faces, double accuracy, int* closed_against_loops) {
    return measured("signed_area", [&] {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(with_faces_closed_in_parameters(faces, closed_against_loops),
                                     props, integration_accuracy(accuracy));
        return props.Mass();
    });
}

double signed_volume(const TopoDS_Shape& solid, double accuracy, gp_Pnt* centre) {
    return measured("signed_volume", [&] {
        GProp_GProps props;
        BRepGProp::VolumeProperties(
            with_faces_in_first_periods(with_faces_closed_in_parameters(solid)), props,
            integration_accuracy(accuracy));
        if (centre != nullptr && props.Mass() != 0.0) {
            *centre = props.CentreOfMass();
        }
        return props.Mass();
    });
}

}  // namespace intersect_internal

double ent_area_prop(FACE* face, double accuracy) {
    if (face == nullptr) {
        massprop_raise(massprop_error::INVALID_ARGUMENT, "ent_area_prop", "no face");
    }
    if (face->geometry() == nullptr || !face->geometry()->has_equation()) {
        massprop_raise(massprop_error::NO_GEOMETRY, "ent_area_prop", "a face without a surface");
    }
    intersect_internal::shape_bridge bridge;
    int closed_against_loops = 0;
    const double area =
        intersect_internal::signed_area(bridge.face_shape(face), accuracy, &closed_against_loops);
    // The engine integrates over the face's domain whatever way its loops
    // run; the sign comes from the way they run about the face normal. A
    // lone loop round a period bounds a cap on either side: it runs against
    // its face when the cap it bounds lies on its right.
    LOOP* outer = nullptr;
    double loop_area = 0.0;
    const bool backwards = closed_against_loops > 0 ||
                           intersect_internal::face_loops_backwards(face, outer, loop_area);
    return backwards ? -std::abs(area) : std::abs(area);
}
