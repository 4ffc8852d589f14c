// The geometry-building stages on every model and defect of the shared
// corpus, each on a fresh reading: afterwards the entity checker finds no
// more faults than before, and no face and no area is lost.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "heal/veviruza/geom_bld/bend_remove.hpp"
#include "heal/veviruza/geom_bld/pcurve_build.hpp"
#include "heal/veviruza/init/initheal.hpp"
#include "heal/veviruza/splitsur/trim_sur.hpp"
#include "platform/exchange/engine_measure.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/geom/spline.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/curve_entities.hpp"
#include "platform/kernel/surface_entities.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_query.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/corpus/read_model.hpp"

namespace {

#ifdef VZ_SANITIZED_BUILD
constexpr int most_faces_run = 40;
#else
constexpr int most_faces_run = 1 << 30;
#endif

// The angle and distance tolerances the preprocessing passes to bend
// removal for faces and for edges.
constexpr double face_bend_angle = 0.1;
constexpr double face_bend_distance = 0.01;
constexpr double edge_bend_tol = 0.01;

template <class Visit>
void for_each_of(void (*gather)(ENTITY*, ENTITY_LIST&), BODY* body, Visit visit) {
    ENTITY_LIST list;
    gather(body, list);
    for (int i = 0; i < list.count(); ++i) {
        visit(list[i]);
    }
}

void add_missing_pcurves(ENTITY* owner) {
    ENTITY_LIST coedges;
    get_coedges(owner, coedges);
    for (int i = 0; i < coedges.count(); ++i) {
        zm_add_pcurve_to_coedge(static_cast<COEDGE*>(coedges[i]));
    }
}

void trim_surfaces(BODY* body) {
    ntq_trim_body_surfaces(body, 0.0);
}

// As the preprocessing does it: translated spline faces and unshared kinked
// intcurve edges, their pcurves made again afterwards.
void remove_bends(BODY* body) {
    for_each_of(get_faces, body, [](ENTITY* e) {
        auto* face = static_cast<FACE*>(e);
        const SURFACE* s = face->geometry();
        if (s == nullptr || !s->has_equation() || !SUR_is_spline(&s->equation())) {
            return;
        }
        const int kind = static_cast<const spline&>(s->equation()).subtype();
        if ((kind == spl_sur_kind::exact || kind == spl_sur_kind::approx) &&
            ntq_remove_face_bends(face, face_bend_angle, face_bend_distance) == 1) {
            add_missing_pcurves(face);
        }
    });
    for_each_of(get_edges, body, [](ENTITY* e) {
        auto* edge = static_cast<EDGE*>(e);
        const CURVE* c = edge->geometry();
        if (edge->coedge() == nullptr || edge->coedge()->partner_or_null() != nullptr ||
            c == nullptr || !c->has_equation() || c->equation().type() != curve_type::intcurve) {
            return;
        }
        int jumps = 0;
        static_cast<const intcurve&>(c->equation()).discontinuities(jumps, 1);
        if (jumps > 0 && ntq_remove_edge_bends(edge, edge_bend_tol, edge_bend_tol) == 1) {
            add_missing_pcurves(edge);
        }
    });
}

void add_pcurves(BODY* body) {
    add_missing_pcurves(body);
}

struct stage {
    const char* name;
    void (*run)(BODY*);
};

const stage stages[] = {
    {"trim_surfaces", trim_surfaces},
    {"remove_bends", remove_bends},
    {"add_pcurves", add_pcurves},
};

// Rows on which a stage adds checker findings, with the reason; their faces
// and area are still checked.
struct known_gap {
    const char* stage;
    const char* row;  // corpus::test_name of the row
    const char* reason;
};

const known_gap known_gaps[] = {
    {"remove_bends", "defects_shading_wrongshape_002_brep",
     "pcurves made again on a smoothed face: two fit their tolerant edges only within the "
     "fitting tolerance and one crosses its loop"},
    {"add_pcurves", "defects_shading_wrongshape_005_brep",
     "pcurves that fit only within the fitting tolerance are findings against edges whose "
     "tolerance has not been updated; without a pcurve the checker finds nothing there"},
};

const char* gap_of(const char* stage_name, const corpus::row& r) {
    const std::string name = corpus::test_name(r);
    for (const known_gap& g : known_gaps) {
        if (std::string(g.stage) == stage_name && name == g.row) {
            return g.reason;
        }
    }
    return nullptr;
}

struct model_state {
    int faults = 0;
    int faces = 0;
    double area = 0.0;
    // Edges whose curve the checker finds off a face's surface, and
    // coedges whose pcurve it finds off its edge.
    std::set<const ENTITY*> edges_off_faces;
    std::set<const ENTITY*> pcurves_off_edges;
};

model_state state_of(const ENTITY_LIST& bodies) {
    model_state s;
    for (int i = 0; i < bodies.count(); ++i) {
        CHECK_ENTITY check(bodies[i]);
        EXPECT_TRUE(check.compute().ok());
        s.faults += check.get_problem_count();
        for (int k = 0; k < check.get_problem_count(); ++k) {
            const CKEN* p = check.get_problem(k);
            if (p->get_id() == CKID_edge_off_face) {
                s.edges_off_faces.insert(p->get_entity(0));
            } else if (p->get_id() == CKID_pcurve_off_edge) {
                s.pcurves_off_edges.insert(p->get_entity(0));
            }
        }
        ENTITY_LIST faces;
        get_faces(bodies[i], faces);
        s.faces += faces.count();
    }
    // Each face counted whichever way its loops run, and integrated
    // adaptively: the engine's default rule can be percents off on a wavy
    // spline face and moves when a stage gives the face new geometry, and a
    // face given backwards would count against the others.
    s.area = measure_with_engine(
                 bodies, {.relative_accuracy = 1e-5, .engine_check = false, .per_face = true})
                 .unsigned_area;
    return s;
}

// A pcurve a stage makes for an edge whose curve was already off the face's
// surface is off its edge by as much: the finding carries the edge's fault
// (one the file holds), not the stage's.
int pcurves_carrying_edge_faults(const model_state& before, const model_state& after) {
    int carried = 0;
    for (const ENTITY* c : after.pcurves_off_edges) {
        const ENTITY* edge = static_cast<const COEDGE*>(c)->edge();
        carried += before.pcurves_off_edges.count(c) == 0 && before.edges_off_faces.count(edge) != 0
                       ? 1
                       : 0;
    }
    return carried;
}

using stage_row = std::tuple<int, corpus::row>;

class GeomBuildCorpus : public testing::TestWithParam<stage_row> {
  protected:
    void SetUp() override { ASSERT_EQ(initialize_healing(), 1); }
    void TearDown() override { terminate_healing(); }
};

TEST_P(GeomBuildCorpus, StageAddsNoFaultAndLosesNoFaceOrArea) {
    const stage& s = stages[std::get<0>(GetParam())];
    const corpus::row& r = std::get<1>(GetParam());
    corpus::read_model model(r.file);
    const model_state before = state_of(model.bodies);
    for (int i = 0; i < model.bodies.count(); ++i) {
        s.run(static_cast<BODY*>(model.bodies[i]));
    }
    const model_state after = state_of(model.bodies);
    if (const char* reason = gap_of(s.name, r)) {
        RecordProperty("known_gap", reason);
    } else {
        EXPECT_LE(after.faults - pcurves_carrying_edge_faults(before, after), before.faults);
    }
    EXPECT_EQ(after.faces, before.faces);
    EXPECT_NEAR(after.area, before.area, 1e-3 * std::fabs(before.area));
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, GeomBuildCorpus,
    testing::Combine(testing::Range(0, static_cast<int>(std::size(stages))),
                     testing::ValuesIn(corpus::model_and_defect_rows(most_faces_run))),
    [](const testing::TestParamInfo<stage_row>& param_info) {
        return std::string(stages[std::get<0>(param_info.param)].name) + "_" +
               corpus::test_name(std::get<1>(param_info.param));
    });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GeomBuildCorpus);

}  // namespace
