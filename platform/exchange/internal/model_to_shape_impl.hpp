#pragma once
// Our bodies as one engine shape: a compound of solids, shells and loose
// faces (see exchange.hpp), with the model's own pcurves as a file keeps
// them, or (`as_written` false) with those the algorithms take.

#include <TopoDS_Shape.hxx>

#include "platform/kernel/entity_list.hpp"

namespace exchange_internal {

TopoDS_Shape shape_from_bodies(const ENTITY_LIST& bodies, bool as_written = true);

}  // namespace exchange_internal
