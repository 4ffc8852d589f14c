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
};

// Raises an exchange error when the bodies cannot be converted.
engine_measure measure_with_engine(const ENTITY_LIST& bodies);
