#pragma once
// Saving entities into our model format (".vzm") and restoring them.
//
// A save holds the given entities and everything they refer to: each entity
// names what it refers to through copy_scan, and the closure is saved, one
// framed record per entity. Entities that are not savable are left out and
// pointers to them are saved as null. Restoring gives back the saved roots,
// with every pointer fixed up; damaged input raises a kernel error that
// says where, and leaves nothing behind.

#include <string>
#include <string_view>

#include "platform/kernel/entity_list.hpp"

// The file extension of the model format.
inline constexpr const char* model_file_extension = ".vzm";

// The text of a save of `roots` and their closure.
std::string save_entities(const ENTITY_LIST& roots);
// Restores a save made by save_entities; answers its roots in their order.
ENTITY_LIST restore_entities(std::string_view text);

// The same through files; a file that cannot be opened raises.
void save_entities_to_file(const ENTITY_LIST& roots, const std::string& path);
ENTITY_LIST restore_entities_from_file(const std::string& path);
