#pragma once
// An independent judge of our bodies: the exchange engine's own checker and
// mass properties, run on the bodies as they would be written, so that our
// checker is not the only one.

#include <string>
#include <vector>

#include "platform/kernel/entity_list.hpp"

struct engine_measure {
    // Total face area; the volume of the solids, measured together (sheets
    // enclose none).
    double area = 0.0;
    double volume = 0.0;
    // The engine's checker finds nothing wrong.
    bool valid = false;
    // Sub-shapes the engine's checker finds fault with.
    int faults = 0;
    // Shells without a free edge, and all shells written.
    int closed_shells = 0;
    int shells = 0;
    // Measured face by face (measure_options::per_face): the area with each
    // face counted whichever way its loops run, and how many faces measure
    // negative in `area` because their loops run against them (as a file
    // may give a face, for the healer to turn).
    double unsigned_area = 0.0;
    int negative_faces = 0;
};

// Which engine shape of the bodies is measured: the one a file would get
// (the model's own pcurves), or the one the algorithms work on (own
// pcurves where they lie on their edges, projections elsewhere).
enum class measured_shape { as_written, as_the_algorithms_see_it };

struct measure_options {
    // Above 0, the area and volume are integrated adaptively to this
    // relative accuracy; otherwise by the engine's default rule, a fixed
    // number of points per span that is fast and exact on analytic faces
    // but can be a percent off on a wavy spline.
    double relative_accuracy = 0.0;
    measured_shape shape = measured_shape::as_written;
    // Whether the engine's checker runs too (`valid` and `faults`; without
    // it they stay false and 0). On a model of 100,000 faces it takes
    // several times as long as the measures.
    bool engine_check = true;
    // Whether the faces are measured one by one as well (`unsigned_area`
    // and `negative_faces`; without it they stay 0).
    bool per_face = false;
};

// Raises an exchange error when the bodies cannot be converted.
engine_measure measure_with_engine(const ENTITY_LIST& bodies, const measure_options& options = {});
