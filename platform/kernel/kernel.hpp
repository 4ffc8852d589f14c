#pragma once
// Everything of the kernel library in one include.

#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/geometry_entities.hpp"
#include "platform/kernel/kernel_errors.hpp"
#include "platform/kernel/kernel_options.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/tolerant_topology.hpp"
#include "platform/kernel/topology.hpp"
#include "platform/kernel/topology_api.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "platform/kernel/topology_query.hpp"
