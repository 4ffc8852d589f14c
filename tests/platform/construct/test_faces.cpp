// Faces made from spline surfaces over their parameter boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/construct/faces_from_geometry.hpp"
#include "platform/construct/loop_services.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/area_properties.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/platform/kernel/model_builder.hpp"

namespace {

// The patch area by 16-point Gauss-Legendre quadrature of |Su x Sv| on a
// 4 x 4 grid of cells: independent of the engine's integration.
double patch_area(const spline& s) {
    // Only the positive nodes are stored, because the rule is symmetric about zero; the inner
    // loops mirror them to get all 16.
    static const double x[8] = {0.0950125098376374, 0.2816035507792589, 0.4580167776572274,
                                0.6178762444026438, 0.7554044083550030, 0.8656312023878318,
                                0.9445750230732326, 0.9894009349916499};
    // Weights in the order of the nodes above. These eight sum to 1, so the full rule sums to 2,
    // the length of the interval from -1 to 1.
    static const double w[8] = {0.1894506104550685, 0.1826034150449236, 0.1691565193950025,
                                0.1495959888165767, 0.1246289712555339, 0.0951585116824928,
                                0.0622535239386479, 0.0271524594117541};
    const QOR::interval u = s.param_range().u_range();
    const QOR::interval v = s.param_range().v_range();
    double area = 0.0;
    const int cells = 4;
    for (int cu = 0; cu < cells; ++cu) {
        for (int cv = 0; cv < cells; ++cv) {
            const double hu = u.length() / cells;
            const double hv = v.length() / cells;
            // The centre of the cell: with u from 0 to 1, hu is 0.25 and the first centre is
            // 0.125.
            const double mu = u.start_pt() + hu * (cu + 0.5);
            const double mv = v.start_pt() + hv * (cv + 0.5);
            for (int i = 0; i < 16; ++i) {
                for (int j = 0; j < 16; ++j) {
                    // Turns 0 to 15 into rising nodes: i = 0 gives -x[7], about -0.989, i = 7
                    // gives -x[0], and i = 8 gives x[0].
                    const double xi = i < 8 ? -x[7 - i] : x[i - 8];
                    const double xj = j < 8 ? -x[7 - j] : x[j - 8];
                    const double wi = i < 8 ? w[7 - i] : w[i - 8];
                    const double wj = j < 8 ? w[7 - j] : w[j - 8];
                    QOR::position p;
                    QOR::vector d[2];
                    s.eval({mu + 0.5 * hu * xi, mv + 0.5 * hv * xj}, p, d);
                    // The factor 0.25 * hu * hv scales the square from -1 to 1 down to the cell.
                    // On a flat unit patch the weights of a cell sum to 4, so it adds hu * hv =
                    // 1/16, and the 16 cells give 1.
                    area += wi * wj * QOR::cross(d[0], d[1]).len() * 0.25 * hu * hv;
                }
            }
        }
    }
    return area;
}

void expect_sound_face(FACE* face, double area) {
    // A fatal assertion returns only from this helper, which is also why the helper must return
    // void.
    ASSERT_NE(face, nullptr);
    ENTITY_LIST edges;
    get_edges(face, edges);
    // One edge for each side of the parameter box.
    EXPECT_EQ(edges.count(), 4);
    // The edges of a spline face carry fits of its parameter lines, so the
    // engine's domain follows the box within the fit's tolerance.
    EXPECT_NEAR(ent_area_prop(face), area, 1e-4 * area);
    // The area alone would not reveal bad topology or edges lying off the surface, so the checker
    // has to find no problem as well.
    CHECK_ENTITY checker(face);
    ASSERT_TRUE(checker.compute().ok());
    EXPECT_EQ(checker.get_problem_count(), 0)
        << (checker.get_problem_count() > 0 ? checker.get_problem(0)->get_message() : "");
}

TEST(MakeFaceSpline, FlatAndBulgingPatchesHaveThePatchArea) {
    for (double bulge : {0.0, 0.3, 1.0}) {
        SCOPED_TRACE(bulge);
        const spline patch(kernel_test::make_bicubic_patch(bulge));
        FACE* face = make_face_spline(patch);
        // Without a bulge the patch is the flat unit square, whose area is known to be 1. The
        // exact comparison holds because bulge comes straight from the literal 0.0.
        expect_sound_face(face, bulge == 0.0 ? 1.0 : patch_area(patch));
        kernel_test::delete_model(face);
    }
}

TEST(MakeFaceSpline, TheFourParameterLinesAsBoundaryGiveTheSameFace) {
    const spline patch(kernel_test::make_bicubic_patch(0.3));
    // The order matters: the two u lines at 0 and 1, then the two v lines at 0 and 1.
    std::unique_ptr<intcurve> lines[4] = {std::unique_ptr<intcurve>(patch.u_param_line(0.0)),
                                          std::unique_ptr<intcurve>(patch.u_param_line(1.0)),
                                          std::unique_ptr<intcurve>(patch.v_param_line(0.0)),
                                          std::unique_ptr<intcurve>(patch.v_param_line(1.0))};
    // Plain pointers borrowed from lines, which keeps ownership and must live until the face has
    // been made.
    const intcurve* boundary[4] = {lines[0].get(), lines[1].get(), lines[2].get(), lines[3].get()};
    FACE* face = make_face_spline(patch, boundary);
    expect_sound_face(face, patch_area(patch));
    kernel_test::delete_model(face);
    // Lines that miss the box's corners are refused.
    const intcurve* swapped[4] = {lines[1].get(), lines[0].get(), lines[2].get(), lines[3].get()};
    // The two u lines have changed places, so their ends no longer fall on the corners expected of
    // them, and the result is null instead of a twisted face.
    EXPECT_EQ(make_face_spline(patch, swapped), nullptr);
    // The u range runs from 0.5 to 0.5, so the box has no width and there is no face to make.
    const QOR::par_box empty(QOR::interval(0.5, 0.5), QOR::interval(0.0, 1.0));
    EXPECT_EQ(make_face_spline(patch, nullptr, &empty), nullptr);
}

TEST(LoopServices, ThePatchLoopIsExternal) {
    const spline patch(kernel_test::make_bicubic_patch(0.3));
    FACE* face = make_face_spline(patch);
    // Starts at -1, which is neither answer, so the 1 below must have been written by the call.
    int external = -1;
    ASSERT_TRUE(api_loop_external(face->loop(), external).ok());
    EXPECT_EQ(external, 1);
    EXPECT_TRUE(api_simplify_pcurve(face->loop()->start(), 1e-6).ok());
    EXPECT_FALSE(api_loop_external(nullptr, external).ok());
    // The variable still held 1 from the earlier success, so the 0 shows that a failed call resets
    // its result.
    EXPECT_EQ(external, 0);
    kernel_test::delete_model(face);
}

}  // namespace
