/*
 * Prints a model as numbered text lines by walking it twice with the same field calls. In the
 * first walk the writer only gathers the entities that fields name into a list; in the second it
 * prints each listed entity, showing pointers as places in that list. Both walks go through
 * entity_record and the classes' dump_fields, and begin_field decides whether a field call writes.
 * The remaining functions print single debug lines or send a whole dump to a file.
 */
#include "platform/kernel/model_dump.hpp"

#include <cinttypes>

#include "platform/base/debug.hpp"
#include "platform/kernel/attrib.hpp"

namespace {

// 17 significant digits tell any two different doubles apart: 0.1 prints as 0.10000000000000001.
// The longest such text has 24 characters, so the buffer cannot cut it.
void append_double(std::string& text, double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    text += buffer;
}

}  // namespace

void model_dump_writer::reference(const ENTITY* entity) {
    if (entity == nullptr) {
        text_ += '-';
        return;
    }
    if (mode_ == mode::addresses) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(entity));
        text_ += buffer;
        return;
    }
    // Numbers start at 1, so the entity at index 0 prints as "#1". "#?" marks an entity that the
    // list does not hold.
    const int index = entities_.lookup(entity);
    text_ += index >= 0 ? "#" + std::to_string(index + 1) : std::string("#?");
}

void model_dump_writer::field(const char* name, const ENTITY* entity) {
    if (begin_field(name)) {
        reference(entity);
    } else {
        entities_.add(const_cast<ENTITY*>(entity));
    }
}

// False means collecting, when value fields do nothing and the entity overload adds its pointer to
// the list instead.
bool model_dump_writer::begin_field(const char* name) {
    if (mode_ == mode::collect) {
        return false;
    }
    text_ += ' ';
    text_ += name;
    text_ += '=';
    return true;
}

void model_dump_writer::field(const char* name, int value) {
    if (begin_field(name)) {
        text_ += std::to_string(value);
    }
}

void model_dump_writer::field(const char* name, double value) {
    if (begin_field(name)) {
        append_double(text_, value);
    }
}

void model_dump_writer::field(const char* name, const char* text) {
    if (begin_field(name)) {
        text_ += '"';
        text_ += text != nullptr ? text : "";
        text_ += '"';
    }
}

void model_dump_writer::field(const char* name, const QOR::position& p) {
    if (begin_field(name)) {
        text_ += '(';
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                text_ += ',';
            }
            append_double(text_, p.coordinate(i));
        }
        text_ += ')';
    }
}

void model_dump_writer::field(const char* name, const QOR::interval& range) {
    if (!begin_field(name)) {
        return;
    }
    if (range.empty()) {
        text_ += "empty";
        return;
    }
    text_ += '[';
    append_double(text_, range.low());
    text_ += ',';
    append_double(text_, range.high());
    text_ += ']';
}

// The nested calls add their own leading blanks, giving for a unit box " name={ x=[0,1] y=[0,1]
// z=[0,1] }".
void model_dump_writer::field(const char* name, const QOR::box& b) {
    if (begin_field(name)) {
        text_ += '{';
        field("x", b.x_range());
        field("y", b.y_range());
        field("z", b.z_range());
        text_ += " }";
    }
}

void model_dump_writer::entity_record(const ENTITY* entity) {
    if (mode_ != mode::collect) {
        reference(entity);
        text_ += ' ';
        text_ += entity->type_name();
        if (entity->is_lost()) {
            text_ += " lost";
        }
    }
    // Runs in collect mode too, since these calls are what finds further entities; their order
    // therefore decides the numbering.
    entity->dump_fields(*this);
    for (const ATTRIB* a = entity->attrib(); a != nullptr; a = a->next()) {
        field("attrib", a);
    }
    if (mode_ != mode::collect) {
        text_ += '\n';
    }
}

void debug_title_value(const char* title, const char* value, FILE* file) {
    std::fprintf(file, "%-32s %s\n", title != nullptr ? title : "", value != nullptr ? value : "");
}

void debug_old_pointer(const char* label, const ENTITY* entity, FILE* file) {
    if (entity == nullptr) {
        std::fprintf(file, "%-32s null\n", label != nullptr ? label : "");
        return;
    }
    std::fprintf(file, "%-32s %s %p\n", label != nullptr ? label : "", entity->type_name(),
                 static_cast<const void*>(entity));
}

std::string dump_model(const ENTITY_LIST& roots) {
    ENTITY_LIST entities;
    entities.add(roots);
    model_dump_writer collector(model_dump_writer::mode::collect, entities);
    // The list grows while it is walked: entries appended are visited too.
    for (int i = 0; i < entities.count(); ++i) {
        if (const ENTITY* e = entities[i]) {
            collector.entity_record(e);
        }
    }
    // Printing starts only once the list is complete, so that a line can refer to an entity
    // printed further down, such as #1 naming #5.
    model_dump_writer printer(model_dump_writer::mode::text, entities);
    for (int i = 0; i < entities.count(); ++i) {
        if (const ENTITY* e = entities[i]) {
            printer.entity_record(e);
        }
    }
    return printer.text();
}

std::string dump_model(const ENTITY* root) {
    ENTITY_LIST roots;
    roots.add(const_cast<ENTITY*>(root));
    return dump_model(roots);
}

// The whole text is built before anything is written; a null file selects the debug file.
void debug_dump_model(const ENTITY* root, FILE* file) {
    std::fputs(dump_model(root).c_str(), file != nullptr ? file : debug_file());
}
