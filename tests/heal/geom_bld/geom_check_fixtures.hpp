#pragma once
// Small models for the geometry checks: single edges on a face of their
// own, a block whose faces can be moved, and flat spline patches.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "heal/veviruza/init/initheal.hpp"

#include "platform/base/vector_types.hpp"
#include "platform/geom/bs3_surface.hpp"
#include "platform/geom/spline.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace geom_check_test {

inline constexpr double pi = std::numbers::pi;

inline VERTEX* vertex_at(const QOR::position& p) {
    return new VERTEX(new APOINT(p));
}

// An edge on the curve between new vertices at p0 and p1 (one vertex when
// they are the same point).
inline EDGE* edge_on(CURVE* c, const QOR::position& p0, const QOR::position& p1,
                     sense_type sense = FORWARD) {
    VERTEX* v0 = vertex_at(p0);
    VERTEX* v1 = p0 == p1 ? v0 : vertex_at(p1);
    return new EDGE(v0, v1, c, sense);
}

// A sheet body of one face on the surface whose loop is the edge's one
// coedge, closed on itself whether or not the edge is.
inline BODY* sheet_around(EDGE* edge, SURFACE* s) {
    auto* coedge = new COEDGE(edge, FORWARD);
    coedge->set_next(coedge);
    coedge->set_previous(coedge);
    auto* face = new FACE(new LOOP(coedge), nullptr, s, FORWARD);
    return kernel_test::body_of_shell(new SHELL(face));
}

inline PLANE* xy_plane(double z = 0.0) {
    return new PLANE(QOR::position(0, 0, z), QOR::z_axis);
}

// The circle of radius r about the origin in the xy plane, parameter 0 on
// the x axis.
inline ELLIPSE* xy_circle(double r = 1.0) {
    return new ELLIPSE(QOR::position(0, 0, 0), QOR::z_axis, QOR::vector(r, 0, 0));
}

inline QOR::position on_circle(double angle, double r = 1.0) {
    return {r * std::cos(angle), r * std::sin(angle), 0.0};
}

// The edge of the entity between the two points, either way round.
inline EDGE* edge_between(ENTITY* owner, const QOR::position& a, const QOR::position& b) {
    ENTITY_LIST edges;
    get_edges(owner, edges);
    for (int i = 0; i < edges.count(); ++i) {
        auto* e = static_cast<EDGE*>(edges[i]);
        const QOR::position s = e->start_pos();
        const QOR::position t = e->end_pos();
        if ((QOR::distance(s, a) < 1e-9 && QOR::distance(t, b) < 1e-9) ||
            (QOR::distance(s, b) < 1e-9 && QOR::distance(t, a) < 1e-9)) {
            return e;
        }
    }
    return nullptr;
}

// The face of the entity whose plane has the given outward normal.
inline FACE* face_with_normal(ENTITY* owner, const QOR::vector& normal) {
    ENTITY_LIST faces;
    get_faces(owner, faces);
    for (int i = 0; i < faces.count(); ++i) {
        auto* f = static_cast<FACE*>(faces[i]);
        if (is_PLANE(f->geometry()) &&
            (static_cast<PLANE*>(f->geometry())->normal() - normal).len() < 1e-9) {
            return f;
        }
    }
    return nullptr;
}

// A flat bicubic patch (z = 0) over [x0, x0 + 1] x [y0, y0 + h], u along x
// and v along y; with `flip_v` v runs from y0 + h down to y0.
inline bs3_surface flat_patch(double x0, double y0, double h = 1.0, bool flip_v = false) {
    bs3_surface unit = kernel_test::make_bicubic_patch(0.0);
    bs3_surface_array a = bs3_surface_to_array(unit);
    bs3_surface_delete(unit);
    for (QOR::position& p : a.ctrlpts) {
        const double y = flip_v ? 1.0 - p.y() : p.y();
        p = QOR::position(x0 + p.x(), y0 + h * y, 0.0);
    }
    return bs3_surface_from_ctrlpts(a);
}

inline SPLINE* spline_entity(bs3_surface bs) {
    return new SPLINE(spline(bs));
}

// Runs with the component started and deletes the bodies it keeps.
class model_test : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override {
        for (BODY* b : bodies_) {
            kernel_test::delete_model(b);
        }
        terminate_healing();
    }
    BODY* keep(BODY* b) {
        bodies_.push_back(b);
        return b;
    }
    // An edge on the curve, the one coedge of a face of its own on the
    // surface (the xy plane when none is given).
    EDGE* sheet_edge(CURVE* c, const QOR::position& p0, const QOR::position& p1,
                     SURFACE* s = nullptr, sense_type sense = FORWARD) {
        EDGE* e = edge_on(c, p0, p1, sense);
        keep(sheet_around(e, s != nullptr ? s : xy_plane()));
        return e;
    }

  private:
    std::vector<BODY*> bodies_;
};

}  // namespace geom_check_test
