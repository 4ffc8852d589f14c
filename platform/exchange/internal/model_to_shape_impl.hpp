#pragma once
// Our bodies as one engine shape: a compound of solids, shells and loose
// faces (see exchange.hpp).

#include <TopoDS_Shape.hxx>

#include "platform/kernel/entity_list.hpp"

namespace exchange_internal {

TopoDS_Shape shape_from_bodies(const ENTITY_LIST& bodies);

}  // namespace exchange_internal
