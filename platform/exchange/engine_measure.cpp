/*
 * Measures bodies with Open CASCADE. The bodies are converted into one shape, from which come the
 * total area, the volume of the solids and the shell counts, and on request the areas face by face
 * and the checker's verdict. Since all figures come from that same shape, they can be compared
 * with each other.
 */
#include "platform/exchange/engine_measure.hpp"

#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_ListOfStatus.hxx>
#include <BRepCheck_Result.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <cmath>

#include "platform/exchange/internal/engine_files_impl.hpp"
#include "platform/exchange/internal/engine_output_impl.hpp"
#include "platform/exchange/internal/model_to_shape_impl.hpp"
#include "platform/intersect/internal/shape_bridge_impl.hpp"

namespace {

// Counts faulty sub-shapes, not faults: an edge with three bad statuses and a face with one give
// 2.
int count_faults(const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& shape) {
    int faults = 0;
    for (TopAbs_ShapeEnum kind :
         {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_WIRE, TopAbs_FACE, TopAbs_SHELL, TopAbs_SOLID}) {
        // The map ignores orientation and holds a shared sub-shape once, so a bad edge between two
        // faces counts once; an explorer would meet it twice.
        TopTools_IndexedMapOfShape parts;
        TopExp::MapShapes(shape, kind, parts);
        for (Standard_Integer i = 1; i <= parts.Extent(); ++i) {
            const Handle(BRepCheck_Result)& result = analyzer.Result(parts(i));
            if (result.IsNull()) {
                continue;
            }
            for (const BRepCheck_Status status : result->Status()) {
                if (status != BRepCheck_NoError) {
                    ++faults;
                    break;
                }
            }
        }
    }
    return faults;
}

// Integrates over the faces; Mass() of the result is the area. An accuracy of 0 or less selects
// the engine's default rule.
GProp_GProps surface_properties(const TopoDS_Shape& shape, double relative_accuracy) {
    GProp_GProps props;
    if (relative_accuracy > 0.0) {
        BRepGProp::SurfaceProperties(shape, props, relative_accuracy);
    } else {
        BRepGProp::SurfaceProperties(shape, props);
    }
    return props;
}

// The area of a face is signed. Faces measuring 5, -2 and 4 add up to 7 in `area`, but give an
// unsigned area of 11 and one negative face.
void measure_faces(const TopoDS_Shape& shape, double relative_accuracy, engine_measure& m) {
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const double area = surface_properties(faces.Current(), relative_accuracy).Mass();
        m.unsigned_area += std::abs(area);
        m.negative_faces += area < 0.0 ? 1 : 0;
    }
}

}  // namespace

engine_measure measure_with_engine(const ENTITY_LIST& bodies, const measure_options& options) {
    using namespace exchange_internal;
    const double relative_accuracy = options.relative_accuracy;
    const engine_output_muted quiet;
    // No file is involved, so the path for error messages is empty.
    return engine_guard("", "measuring", [&] {
        // A face round a period without a seam, or over a pole without an
        // edge, is whole to us; the engine measures it whole only with them.
        const TopoDS_Shape shape = intersect_internal::with_faces_closed_in_parameters(
            shape_from_bodies(bodies, options.shape == measured_shape::as_written));
        engine_measure m;
        m.area = surface_properties(shape, relative_accuracy).Mass();
        if (options.per_face) {
            measure_faces(shape, relative_accuracy, m);
        }
        // The solids are measured together: the volume of a solid whose
        // shell is open depends on the reference point of the integration,
        // which the engine takes from all that it measures at once.
        BRep_Builder builder;
        // With sheets alone the compound stays empty and the volume comes out as 0.
        TopoDS_Compound solids;
        builder.MakeCompound(solids);
        for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
            builder.Add(solids, solid.Current());
        }
        GProp_GProps volume_props;
        if (relative_accuracy > 0.0) {
            BRepGProp::VolumeProperties(solids, volume_props, relative_accuracy);
        } else {
            BRepGProp::VolumeProperties(solids, volume_props);
        }
        m.volume = volume_props.Mass();
        for (TopExp_Explorer shells(shape, TopAbs_SHELL); shells.More(); shells.Next()) {
            ++m.shells;
            // A shell counts as closed when none of its edges is free.
            if (BRep_Tool::IsClosed(shells.Current())) {
                ++m.closed_shells;
            }
        }
        if (options.engine_check) {
            const BRepCheck_Analyzer analyzer(shape);
            m.valid = analyzer.IsValid();
            // The walk over all sub-shapes is spent only on a shape the checker has already
            // rejected.
            m.faults = m.valid ? 0 : count_faults(analyzer, shape);
        }
        return m;
    });
}
