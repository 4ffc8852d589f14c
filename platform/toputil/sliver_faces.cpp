/*
 * Measures planar faces by sampled polygons and uses the result to list or remove narrow ones.
 * Detection and removal share one test, is_sliver, which takes the area from calculate_area_topt
 * and relates it to the perimeter, so a face that cannot be measured is no sliver for either.
 * Detection leaves the model as it is; removal deletes the face, but only when none of its coedges
 * has a partner.
 */
#include "platform/toputil/sliver_faces.hpp"

#include <cmath>

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_geometry.hpp"
#include "platform/kernel/topology_query.hpp"
#include "platform/toputil/geometry_samples.hpp"

namespace {

bool planar_with_curves(FACE* face) {
    if (face == nullptr || !is_PLANE(face->geometry()) || !face->geometry()->has_equation()) {
        return false;
    }
    ENTITY_LIST edges;
    get_edges(face, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        if (e->geometry() == nullptr || !e->geometry()->has_equation()) {
            return false;
        }
    }
    // A face without edges has no boundary to sample, so it does not qualify.
    return edges.count() > 0;
}

double face_perimeter(FACE* face) {
    ENTITY_LIST coedges;
    get_coedges(face, coedges);
    double length = 0.0;
    for (int i = 0; i < coedges.count(); ++i) {
        length += edge_length(static_cast<COEDGE*>(coedges[i])->edge());
    }
    return length;
}

}  // namespace

namespace {

bool is_sliver(FACE* face, double width) {
    double area = 0.0;
    if (!calculate_area_topt(face, area)) {
        return false;
    }
    const double perimeter = face_perimeter(face);
    // A strip 10 by 0.1 has area 1 and perimeter 20.2, giving 2 / 20.2 = 0.099, so it is a sliver
    // at width 0.1; a unit square gives 0.5. The first test keeps the division away from zero.
    return perimeter > 0.0 && 2.0 * area / perimeter < width;
}

}  // namespace

bool calculate_area_topt(FACE* face, double& area) {
    if (!planar_with_curves(face)) {
        return false;
    }
    const QOR::vector normal = static_cast<PLANE*>(face->geometry())->normal();
    const double sense = face->sense() == REVERSED ? -1.0 : 1.0;
    double sum = 0.0;
    for (LOOP* loop = face->loop(); loop != nullptr; loop = loop->next()) {
        if (loop->start() != nullptr) {
            sum += QOR::dot(polygon_area_vector(loop_sample_points(loop)), normal);
        }
    }
    // The absolute value is taken of the whole sum, not per loop, so a hole that runs against the
    // outer loop subtracts its area.
    area = std::fabs(sense * sum);
    return true;
}

outcome api_detect_sliver_faces(ENTITY* entity, ENTITY_LIST& slivers, ENTITY_LIST&, double,
                                double width, int, int, double) {
    return api_frame(bb_type::none, [&] {
        check_entity_usable(entity, "api_detect_sliver_faces");
        ENTITY_LIST faces;
        get_faces(entity, faces);
        for (int i = 0; i < faces.count(); ++i) {
            auto* face = static_cast<FACE*>(faces[i]);
            if (is_sliver(face, width)) {
                slivers.add(face);
            }
        }
    });
}

int remove_sliver_face(FACE* face, double, double width, int, int, int, QOR::optional<int>,
                       double) {
    if (face == nullptr || face->is_lost() || !is_sliver(face, width)) {
        return 0;
    }
    ENTITY_LIST coedges;
    get_coedges(face, coedges);
    // All coedges are checked before anything is deleted, so a refusal leaves the model unchanged.
    for (int i = 0; i < coedges.count(); ++i) {
        if (static_cast<COEDGE*>(coedges[i])->partner_or_null() != nullptr) {
            return 0;
        }
    }
    delete_entity(face);
    return 1;
}
