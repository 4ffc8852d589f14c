#include "heal/veviruza/stitch/geom_utl.hpp"

#include "platform/geom/curve.hpp"
#include "platform/geom/intcurve.hpp"
#include "platform/kernel/curve_entities.hpp"

namespace {
constexpr const char* source_file = "heal/veviruza/stitch/geom_utl";
}

CURVE* zm_make_curve_entity(const curve& c) {
    switch (c.type()) {
        case curve_type::straight:
            return new (source_file, __LINE__) STRAIGHT(static_cast<const straight&>(c));
        case curve_type::ellipse:
            return new (source_file, __LINE__) ELLIPSE(static_cast<const ellipse&>(c));
        case curve_type::intcurve:
            return new (source_file, __LINE__) INTCURVE(static_cast<const intcurve&>(c));
        default:
            return nullptr;
    }
}
