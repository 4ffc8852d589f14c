/*
 * Checks geometry entities by putting them through use counting, roll-back, copying, and saving
 * and restoring. The helpers build blocks whose faces, edges and coedges carry chosen geometry;
 * the tests then change or copy these and mostly compare the saved text before and after, since
 * equal text covers values that no single check names. Changes meant to be undone run in an API
 * frame that is made to fail. Some tests also compare the count of live memory blocks, which is
 * meaningful only after the frame or restore that used the memory has ended. Models built outside
 * a rolled-back frame are deleted by the test itself.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_builder.hpp"
#include "platform/base/memory.hpp"
#include "platform/geom/bs2_curve.hpp"
#include "platform/geom/bs3_curve.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/copy_entities.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/model_io.hpp"
#include "platform/kernel/save_restore.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology_query.hpp"

using namespace kernel_test;

namespace {

// Walks the list with its own cursor, so init must come first to start at the front. The roots are
// gone afterwards, which is why callers do this last.
void delete_all(const ENTITY_LIST& roots) {
    roots.init();
    while (ENTITY* r = roots.next()) {
        delete_model(r);
    }
}

// Raises inside a frame's callback: the changes made so far are rolled back and the caller
// receives an outcome that is not ok. Statements after the call are not reached.
[[noreturn]] void fail_frame() {
    sys_error(kernel_api_error_code(kernel_api_error::API_FAILED), "abandoned on purpose");
}

// Counts from 0 along the shell's face chain without checking for its end, so n must stay below
// the number of faces. The highest index used here is 5, the last face of a block.
FACE* nth_face(BODY* body, int n) {
    FACE* f = body->lump()->shell()->face();
    while (n-- > 0) {
        f = f->next();
    }
    return f;
}

EDGE* first_edge(BODY* body) {
    return body->lump()->shell()->face()->loop()->start()->edge();
}

// The geometry of every kind on a block: its planes and lines, a cylinder,
// a limited cone, a sphere, a torus, a reversed spline and an intcurve edge,
// a circle, and a pcurve on a coedge. The coordinates are not short in
// binary, so that a lossy double shows in the saves.
BODY* block_with_every_kind() {
    // In doubles 0.1 + 0.2 is 0.30000000000000004, so a save rounded to 15 digits would bring back
    // 0.3 and fail the bit comparison.
    BODY* body = make_block_with_geometry(0.1 + 0.2, 1.0 / 3.0, 0.7);
    // Faces 1 to 5 get other kinds, while face 0 keeps its plane with the normal's z at -1, the
    // text that the damage test looks for.
    nth_face(body, 1)->set_geometry(
        new CONE(cone::cylinder({0.1, 0.2, 0.3}, QOR::z_axis, 1.0 / 7.0)));
    // Sine 0.6 and cosine -0.8 form a unit pair, as 0.36 + 0.64 is 1.
    cone limited({0, 0, 0}, QOR::z_axis, {0.5, 0, 0}, 0.75, 0.6, -0.8);
    limited.limit(QOR::par_box(QOR::interval(0.0, 2.0), QOR::interval(-0.25, 1.0 / 3.0)));
    nth_face(body, 2)->set_geometry(new CONE(limited));
    // A negative radius is allowed. It is saved as D-0.3333333333333333, which the damage test
    // replaces with zero.
    nth_face(body, 3)->set_geometry(new SPHERE({1, 2, 3}, -1.0 / 3.0));
    nth_face(body, 4)->set_geometry(new TORUS({0, 0, 1}, QOR::y_axis, 2.0 / 3.0, 0.1));
    spline patch(make_bicubic_patch());
    patch.negate();
    nth_face(body, 5)->set_geometry(new SPLINE(patch));

    COEDGE* coedge = body->lump()->shell()->face()->loop()->start();
    intcurve ic(make_cubic_curve());
    // The range is narrower than the curve, so the save must carry the limits as well as the
    // curve.
    ic.limit({0.125, 0.875});
    coedge->edge()->set_geometry(new INTCURVE(ic));
    coedge->next()->edge()->set_geometry(new ELLIPSE({0, 0, 0}, QOR::z_axis, {0.3, 0.4, 0}, 0.5));
    // The pcurve is built on the surface of face 5, so the spline must already be in place there.
    pcurve pc(bs2_curve_make_line({0.1, 0.2}, {0.9, 1.0 / 3.0}, 0.0), -1.0,
              nth_face(body, 5)->geometry()->equation());
    pc.set_offset({0.5, -0.25});
    pc.negate();
    coedge->set_geometry(new PCURVE(pc));
    return body;
}

}  // namespace

// -------- use counts --------

TEST(GeometryEntities, UseCountsAddRemoveAndLoseAtZero) {
    // The table holds factories instead of entities, so each entity is created inside the frame
    // and after the block count has been taken.
    const std::vector<std::pair<const char*, std::function<ENTITY*()>>> kinds = {
        {"plane",
         [] {
             return new PLANE({0, 0, 1}, QOR::z_axis);
         }},
        {"cone", [] { return new CONE; }},
        {"straight",
         [] {
             return new STRAIGHT({0, 0, 0}, QOR::x_axis);
         }},
        {"intcurve", [] { return new INTCURVE(intcurve(make_cubic_curve())); }},
        {"pcurve", [] { return new PCURVE; }},
        {"point", [] { return new APOINT(1, 2, 3); }},
    };
    for (const auto& kind : kinds) {
        const auto& make = kind.second;
        SCOPED_TRACE(kind.first);
        const std::int64_t blocks_before = get_memory_counters().live_blocks;
        // The frame keeps a lost entity readable until it closes, which lets the callback ask
        // is_lost after the last remove.
        const outcome result = api_frame(bb_type::api, [&] {
            ENTITY* e = make();
            EXPECT_EQ(e->is_use_counted(), 1);
            e->add();
            e->add();
            // The count goes 2, then 1 here, so asking for loss has no effect while a use remains.
            // Next it reaches 0 with argument 0 and the entity stays; then it goes up to 1 and
            // back to 0 with argument 1, and the entity is lost.
            e->remove(1);
            EXPECT_EQ(e->use_count(), 1);
            EXPECT_FALSE(e->is_lost());
            e->remove(0);
            EXPECT_EQ(e->use_count(), 0);
            EXPECT_FALSE(e->is_lost());
            e->add();
            e->remove(1);
            EXPECT_TRUE(e->is_lost());
        });
        EXPECT_TRUE(result.ok());
        // Compared only after the frame has closed, because until then the lost entity still
        // occupies memory.
        EXPECT_EQ(get_memory_counters().live_blocks, blocks_before);
    }
}

TEST(GeometryEntities, FactoriesPickTheKindByTypeCode) {
    const std::vector<std::pair<const surface*, int>> surfaces = {
        {new plane, PLANE_TYPE}, {new cone, CONE_TYPE},     {new sphere, SPHERE_TYPE},
        {new torus, TORUS_TYPE}, {new spline, SPLINE_TYPE},
    };
    for (const auto& [value, type] : surfaces) {
        // The argument is only known as a surface, so the entity class has to follow from the
        // value's type code. The value and the entity are deleted separately below.
        SURFACE* s = make_surface(*value);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->identity(), type);
        // Level 1 is the class just below ENTITY, so it is SURFACE whatever the leaf kind.
        EXPECT_EQ(s->identity(1), SURFACE_TYPE);
        EXPECT_EQ(s->equation().type(), value->type());
        delete_model(s);
        delete value;
    }
    const std::vector<std::pair<const curve*, int>> curves = {
        {new straight, STRAIGHT_TYPE},
        {new ellipse, ELLIPSE_TYPE},
        {new intcurve, INTCURVE_TYPE},
    };
    for (const auto& [value, type] : curves) {
        CURVE* c = make_curve(*value);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->identity(), type);
        EXPECT_EQ(c->identity(1), CURVE_TYPE);
        delete_model(c);
        delete value;
    }
}

TEST(GeometryEntities, BaseEntitiesWithoutValuesRaiseNoGeometry) {
    SURFACE* s = new SURFACE;
    CURVE* c = new CURVE;
    EXPECT_FALSE(s->has_equation());
    // No frame surrounds these calls, so the error reaches the test as an exception. Asking for a
    // value raises, whereas param_of reports failure by returning false and make_box gives an
    // empty box.
    EXPECT_THROW(s->equation(), obri_exception);
    EXPECT_THROW(c->equation_for_update(), obri_exception);
    double t = 0.0;
    EXPECT_FALSE(c->param_of({0, 0, 0}, t));
    EXPECT_TRUE(s->make_box().empty());
    delete_model(s);
    delete_model(c);
}

// -------- roll-back --------

TEST(GeometryEntities, AbandonedNestedChangesRestoreTheOldValues) {
    BODY* body = make_block_with_geometry();
    auto* cone_surface = new CONE({0, 0, 0}, QOR::z_axis, {1, 0, 0}, 1.0, 0.6, 0.8);
    nth_face(body, 1)->set_geometry(cone_surface);
    auto* sphere_surface = new SPHERE({0, 0, 0}, 2.0);
    nth_face(body, 2)->set_geometry(sphere_surface);
    auto* torus_surface = new TORUS({0, 0, 0}, QOR::z_axis, 3.0, 1.0);
    nth_face(body, 3)->set_geometry(torus_surface);
    // The casts hold because face 0 and the first edge still have the plane and line that the
    // block was built with.
    auto* plane_surface = static_cast<PLANE*>(nth_face(body, 0)->geometry());
    auto* line = static_cast<STRAIGHT*>(first_edge(body)->geometry());
    // Taken after the new surfaces are in place and before either frame opens, so it is the state
    // that the roll-back must reach.
    const std::string before = save_entities(one(body));

    const outcome outer = api_frame(bb_type::api, [&] {
        // The failing frame is nested in one that succeeds, so only the inner changes may be
        // undone, and they must be undone by the time the inner frame returns.
        const outcome inner = api_frame(bb_type::trial, [&] {
            cone_surface->set_sine_angle(0.0);
            cone_surface->set_cosine_angle(1.0);
            cone_surface->set_major_axis({0, 2, 0});
            sphere_surface->set_radius(-5.0);
            torus_surface->set_major_radius(4.0);
            torus_surface->set_minor_radius(0.5);
            // The assignment goes through the returned reference and past any setter, so the old
            // value must already be backed up when equation_for_update returns.
            plane_surface->equation_for_update() = plane({0, 0, 9}, QOR::x_axis);
            line->transform(QOR::translate_transf({1, 1, 1}));
            fail_frame();
        });
        EXPECT_FALSE(inner.ok());
        EXPECT_EQ(cone_surface->sine_angle(), 0.6);
        EXPECT_EQ(cone_surface->cosine_angle(), 0.8);
        EXPECT_EQ(cone_surface->major_axis().y(), 0.0);
        EXPECT_EQ(sphere_surface->radius(), 2.0);
        EXPECT_EQ(torus_surface->minor_radius(), 1.0);
        EXPECT_EQ(plane_surface->root_point().z(), 0.0);
    });
    EXPECT_TRUE(outer.ok());
    // The text comparison also covers what was not checked above, such as the moved line and the
    // torus's major radius.
    EXPECT_EQ(save_entities(one(body)), before);
    delete_model(body);
}

TEST(GeometryEntities, RefusedSetterLeavesTheValueAndNoBulletin) {
    auto* torus_surface = new TORUS;
    // The refusal has to come before the store: afterwards the radius must still be its default of
    // 1, not 0.
    EXPECT_THROW(torus_surface->set_minor_radius(0.0), obri_exception);
    EXPECT_EQ(torus_surface->minor_radius(), 1.0);
    auto* sphere_surface = new SPHERE;
    EXPECT_THROW(sphere_surface->set_radius(0.0), obri_exception);
    EXPECT_EQ(sphere_surface->radius(), 1.0);
    delete_model(torus_surface);
    delete_model(sphere_surface);
}

TEST(GeometryEntities, ChangedSplineDoesNotReachTheBackupsShare) {
    SPLINE* s = new SPLINE(spline(make_bicubic_patch(0.3)));
    const QOR::position mid_before = s->equation().eval_position({0.5, 0.5});
    const outcome result = api_frame(bb_type::trial, [&] {
        // The backup may share the underlying patch with the live spline. Replacing the patch must
        // give the live spline a new one and leave the backup's alone, or the roll-back would
        // bring back the 0.9 patch.
        s->equation_for_update().set_sur(make_bicubic_patch(0.9));
        // Proves that the change took effect; without it the final check would also pass if
        // set_sur did nothing.
        EXPECT_NE(s->equation().eval_position({0.5, 0.5}).z(), mid_before.z());
        fail_frame();
    });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(s->equation().eval_position({0.5, 0.5}).z(), mid_before.z());
    delete_model(s);
}

// -------- sharing --------

TEST(GeometryEntities, SharedSurfaceSurvivesOneFacesReplacementAndCopiesOnce) {
    BODY* body = make_block_with_geometry();
    FACE* a = nth_face(body, 0);
    FACE* b = nth_face(body, 1);
    SURFACE* shared = a->geometry();
    // Face b gives up its own surface and becomes the second user of a's.
    b->set_geometry(shared);
    EXPECT_EQ(shared->use_count(), 2);

    BODY* copy = static_cast<BODY*>(copy_entity(body));
    // The copy must keep the sharing: both copied faces point to one new surface with two uses,
    // not to two equal surfaces and not to the original.
    EXPECT_EQ(nth_face(copy, 0)->geometry(), nth_face(copy, 1)->geometry());
    EXPECT_NE(nth_face(copy, 0)->geometry(), shared);
    EXPECT_EQ(nth_face(copy, 0)->geometry()->use_count(), 2);
    EXPECT_EQ(save_entities(one(copy)), save_entities(one(body)));

    b->set_geometry(new PLANE({0, 0, 1}, QOR::z_axis));
    // Replacing b's geometry takes away one use of two, so the surface stays alive for face a. Its
    // normal still has z at -1 although b's new plane has +1.
    EXPECT_EQ(shared->use_count(), 1);
    EXPECT_FALSE(shared->is_lost());
    EXPECT_EQ(static_cast<PLANE*>(shared)->normal().z(), -1.0);
    delete_model(copy);
    delete_model(body);
}

// -------- save and restore --------

TEST(GeometrySaveRestore, EveryKindRoundTripsToTheBit) {
    BODY* body = block_with_every_kind();
    const std::string first = save_entities(one(body));
    const ENTITY_LIST restored = restore_entities(first);
    ASSERT_EQ(restored.count(), 1);
    // Equal text alone does not prove exactness, since a save that rounds would produce the same
    // rounded text twice. The checks below therefore compare restored values with the original
    // ones.
    EXPECT_EQ(save_entities(restored), first);

    BODY* back = static_cast<BODY*>(restored[0]);
    // Comparing bit patterns is stricter than ==, which takes 0.0 and -0.0 as equal.
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    const auto& original_cyl = static_cast<CONE*>(nth_face(body, 1)->geometry())->equation();
    const auto& restored_cyl = static_cast<CONE*>(nth_face(back, 1)->geometry())->equation();
    EXPECT_EQ(bits(restored_cyl.major_axis().x()), bits(original_cyl.major_axis().x()));
    EXPECT_TRUE(restored_cyl == original_cyl);
    const spline& original_patch = static_cast<SPLINE*>(nth_face(body, 5)->geometry())->equation();
    const spline& restored_patch = static_cast<SPLINE*>(nth_face(back, 5)->geometry())->equation();
    EXPECT_TRUE(restored_patch.reversed());
    const QOR::position p0 = original_patch.eval_position({0.3, 0.7});
    const QOR::position p1 = restored_patch.eval_position({0.3, 0.7});
    EXPECT_EQ(bits(p0.z()), bits(p1.z()));
    // The pcurve is reached from the edge through its coedge, so this also needs those links to
    // survive the restore.
    const auto* pc = first_edge(back)->coedge()->geometry();
    ASSERT_NE(pc, nullptr);
    EXPECT_TRUE(pc->equation().reversed());
    EXPECT_EQ(pc->equation().offset().du(), 0.5);

    BODY* copy = static_cast<BODY*>(copy_entity(body));
    EXPECT_EQ(save_entities(one(copy)), first);
    delete_model(copy);
    // This deletes the restored body that back points to, so the references taken from it must not
    // be used afterwards.
    delete_all(restored);
    delete_model(body);
}

TEST(GeometrySaveRestore, LooseGeometryOfEveryDefinitionKindRoundTrips) {
    spline patch(make_bicubic_patch());
    intcurve reversed_curve(make_cubic_curve());
    reversed_curve.negate();
    // Negating the curve turns a parameter range of 0 to 1 into -1 to 0, which is why these limits
    // are negative.
    reversed_curve.limit({-0.75, -0.5});
    sphere cap({0, 0, 0}, 2.0);
    cap.limit(QOR::par_box(QOR::interval(0.5, 1.5), QOR::interval(0.0, 1.0)));
    ellipse arc({0, 0, 0}, QOR::z_axis, {2, 0, 0}, 0.25);
    arc.limit({0.5, 2.5});
    // The caller owns the curve returned here; the unique_ptr frees it once the test ends.
    std::unique_ptr<intcurve> line(patch.u_param_line(0.25));
    const plane base;
    intcurve crossing(new int_int_cur(make_cubic_curve(), 1e-6, base, patch,
                                      bs2_curve_make_line({0, 0}, {1, 0}, 0.0),
                                      bs2_curve_make_line({0, 0}, {0, 1}, 0.0)));
    ENTITY_LIST roots;
    // The order matters, because the checks below pick entries by index: 0 is this approx spline,
    // 5 the parameter line and 6 the intersection curve.
    roots.add(new SPLINE(spline(new approx_spl_sur(make_bicubic_patch(0.2), 1e-4))));
    roots.add(new SPLINE(spline(new VBL_SURF(make_bicubic_patch(0.1), 1e-3))));
    // A default spline, like the default intcurve below, checks that geometry without a defined
    // shape also survives the save.
    roots.add(new SPLINE);
    roots.add(new SPHERE(cap));
    roots.add(new INTCURVE(reversed_curve));
    roots.add(new INTCURVE(*line));
    roots.add(new INTCURVE(crossing));
    roots.add(new INTCURVE);
    roots.add(new ELLIPSE(arc));
    roots.add(new PCURVE(crossing, 2, true));
    const std::string first = save_entities(roots);
    const ENTITY_LIST restored = restore_entities(first);
    ASSERT_EQ(restored.count(), roots.count());
    EXPECT_EQ(save_entities(restored), first);
    const auto& back_line = static_cast<INTCURVE*>(restored[5])->equation();
    // The kinds are checked separately because a save that flattened them to plain curves or
    // surfaces would still give the same text both times.
    EXPECT_EQ(back_line.subtype(), int_cur_kind::par);
    EXPECT_EQ(static_cast<SPLINE*>(restored[0])->equation().subtype(), spl_sur_kind::approx);
    EXPECT_EQ(static_cast<INTCURVE*>(restored[6])->equation().subtype(), int_cur_kind::int_int);
    const ENTITY_LIST copies = copy_entities(roots);
    EXPECT_EQ(save_entities(copies), first);
    delete_all(copies);
    delete_all(restored);
    delete_all(roots);
}

TEST(GeometrySaveRestore, DamagedGeometryRecordsAreRefusedWithoutLeaks) {
    BODY* body = block_with_every_kind();
    const std::string good = save_entities(one(body));
    // The cases need only the text, so the body is gone before any block count is taken.
    delete_model(body);
    // Replaces the first occurrence of `what` in the first record of class
    // `name`, keeping the record's frame (index and length) right.
    const auto damage = [&](const std::string& name, const std::string& what,
                            const std::string& with) {
        const auto at_name = good.find("N\"" + name + "\"");
        // An ASSERT cannot be used in a lambda that returns a value, so a miss is recorded here
        // and the text comes back unchanged. The loop below then stops at its own comparison with
        // good.
        EXPECT_NE(at_name, std::string::npos) << name;
        if (at_name == std::string::npos) {
            return good;
        }
        // If no newline comes before the name, rfind gives npos and adding 1 wraps to 0, the start
        // of the text.
        const auto line_start = good.rfind('\n', at_name) + 1;
        const auto line_end = good.find('\n', at_name);
        const auto index_end = good.find(' ', line_start);
        // A record is one line with index, length and payload separated by spaces, so the payload
        // begins after the second space.
        const auto payload_start = good.find(' ', index_end + 1) + 1;
        std::string payload = good.substr(payload_start, line_end - payload_start);
        const auto at = payload.find(what);
        EXPECT_NE(at, std::string::npos) << name << ": " << what;
        if (at == std::string::npos) {
            return good;
        }
        payload.replace(at, what.size(), with);
        std::string t = good;
        // The length is written anew from the changed payload. Turning D0 D0 D-1 into D0 D0 D0
        // shortens it by one character; with the old length the reader could fail on the record's
        // frame and not on the geometry.
        t.replace(line_start, line_end - line_start,
                  good.substr(line_start, index_end - line_start) + " " +
                      std::to_string(payload.size()) + " " + payload);
        return t;
    };
    struct damaged {
        const char* name;
        std::string text;
    };
    // Most cases break a relation between values and leave the record readable. The patch has 4 by
    // 4 points, 16 in all, so a count of 9 by 4 would need 36. Its 8 knots fit 4 points of degree
    // 3, as 4 + 3 + 1 is 8, and 5 are too few.
    const std::vector<damaged> cases = {
        {"zero plane normal", damage("plane", "D0 D0 D-1", "D0 D0 D0")},
        {"cone without angle", damage("cone", "D1 D0 D1 D1 L", "D1 D0 D0 D1 L")},
        {"zero sphere radius", damage("sphere", "D-0.3333333333333333", "D0")},
        {"unknown spline kind", damage("spline", "I25", "I99")},
        {"spline knots cut short", damage("spline", "I8 D0 D0 D0 D0 D1", "I5 D0 D0 D0 D0 D1")},
        {"spline point counts not the points'", damage("spline", "I4 I4 I16", "I9 I4 I16")},
        {"rational spline without weights",
         damage("spline", "I3 I3 L\"F\" L\"F\"", "I3 I3 L\"T\" L\"T\"")},
        {"intcurve degree too high", damage("intcurve", "I3", "I9")},
        {"intcurve of an unknown kind", damage("intcurve", "I21", "I29")},
        {"unknown nested surface", damage("pcurve", "I5", "I77")},
    };
    for (const damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a case whose damage found nothing to replace, which would restore without
        // error.
        ASSERT_TRUE(c.text != good);
        const std::int64_t blocks_before = get_memory_counters().live_blocks;
        try {
            // A normal return is the failure here; the expected way out is the exception, whose
            // code must be the one for bad data.
            restore_entities(c.text);
            ADD_FAILURE() << "restored damaged geometry";
        } catch (const obri_exception& e) {
            EXPECT_EQ(e.error_number(), kernel_save_error_code(kernel_save_error::BAD_DATA))
                << e.what();
        }
        // Read after the catch block has ended, when the exception object is gone too, so any
        // difference is memory left over from the partly restored model.
        EXPECT_EQ(get_memory_counters().live_blocks, blocks_before);
    }
}
