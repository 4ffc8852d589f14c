#pragma once
// API forms of the gathering functions: each runs in a frame without a
// bulletin board and appends to the list.

#include "platform/base/errors.hpp"
#include "platform/kernel/entity_list.hpp"

outcome api_get_lumps(ENTITY* e, ENTITY_LIST& out);
outcome api_get_shells(ENTITY* e, ENTITY_LIST& out);
outcome api_get_faces(ENTITY* e, ENTITY_LIST& out);
outcome api_get_edges(ENTITY* e, ENTITY_LIST& out);
outcome api_get_vertices(ENTITY* e, ENTITY_LIST& out);
