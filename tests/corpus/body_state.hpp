#pragma once
// What the corpus tables compare before and after a stage: the entity
// checker's findings, the faces and their area.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/construct/mass_properties.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/topology_query.hpp"

namespace corpus {

struct body_state {
    int faults = 0;
    int faces = 0;
    double area = 0.0;  // the sum of the faces' unsigned areas
};

inline body_state measure(const ENTITY_LIST& bodies) {
    body_state s;
    for (int i = 0; i < bodies.count(); ++i) {
        ENTITY* b = bodies[i];
        if (b == nullptr) {
            continue;
        }
        CHECK_ENTITY check(b);
        EXPECT_TRUE(check.compute().ok());
        s.faults += check.get_problem_count();
        ENTITY_LIST faces;
        get_faces(b, faces);
        s.faces += faces.iteration_count();
        for (int j = 0; j < faces.count(); ++j) {
            double area = 0.0;
            if (api_ent_area(faces[j], 1e-3, area).ok()) {
                s.area += std::fabs(area);
            }
        }
    }
    return s;
}

}  // namespace corpus
