#pragma once
// The walk over an engine shape that builds our bodies (see exchange.hpp for
// what becomes what).

#include <TopoDS_Shape.hxx>

#include "platform/exchange/exchange.hpp"

namespace exchange_internal {

ENTITY_LIST bodies_from_shape(const TopoDS_Shape& shape, exchange_read_report& report);

}  // namespace exchange_internal
