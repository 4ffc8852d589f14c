#pragma once
// A deterministic text dump of a model, for debugging and for tests that
// compare a model before and after a frame.
//
// From the root the dump reaches every entity through the fields the classes
// write (topology in gathering order, then geometry and attributes as their
// holders name them) and numbers them by first occurrence, so that the text
// depends on the model alone, never on addresses. Each entity is one line:
//     #3 FACE next=#4 shell=#2 loop=#9 geometry=#21 sense=0 ... attribs=[#30]
// Doubles are written with 17 significant digits, so that any change shows.

#include <cstdio>
#include <string>

#include "platform/base/box.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/kernel/entity_list.hpp"

class model_dump_writer {
  public:
    enum class mode {
        collect,    // adds every named entity to the list
        text,       // writes fields with entity numbers
        addresses,  // writes fields with entity addresses (debug prints)
    };
    model_dump_writer(mode m, ENTITY_LIST& entities) : mode_(m), entities_(entities) {}

    void field(const char* name, const ENTITY* entity);
    void field(const char* name, int value);
    void field(const char* name, double value);
    void field(const char* name, const char* text);
    void field(const char* name, const QOR::position& p);
    void field(const char* name, const QOR::interval& range);
    void field(const char* name, const QOR::box& b);

    // Writes the record of one entity: its number, type, fields, attributes.
    void entity_record(const ENTITY* entity);
    const std::string& text() const { return text_; }

  private:
    // Writes " name=" unless collecting; answers whether it wrote.
    bool begin_field(const char* name);
    void reference(const ENTITY* entity);

    mode mode_;
    ENTITY_LIST& entities_;
    std::string text_;
};

// Debug lines of the entity protocol's debug_ent: a title with its value,
// and a pointer printed with a label ("Face Attribute"); null prints "null".
void debug_title_value(const char* title, const char* value, FILE* file);
void debug_old_pointer(const char* label, const ENTITY* entity, FILE* file);

// The dump of everything reachable from `root`.
std::string dump_model(const ENTITY* root);
// The dump of everything reachable from the entities of the list, in order.
std::string dump_model(const ENTITY_LIST& roots);
// Writes the dump to a file (the debug file by default).
void debug_dump_model(const ENTITY* root, FILE* file = nullptr);
