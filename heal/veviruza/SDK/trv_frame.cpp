/*
 * Opens the journal level of an interface call and writes the script text that describes the call.
 * Names go through the journal's name map: write_object_creation enters an object's variable
 * there, and write_call_opening looks it up again, so an object's creation has to be journalled
 * before its calls.
 */
#include "heal/veviruza/SDK/trv_frame.hpp"

#include "platform/kernel/topology.hpp"

trv_method_frame::trv_method_frame(const char* qualified_name) : report_(qualified_name) {
    // The flag is read once; journalled_ keeps the answer, so a later change of the flag does not
    // affect this frame.
    if (CJPushLevel::m_chk_jrnl_flag.load() > 0) {
        journalled_ = level_.push_jrnl_lvl();
    }
}

ContinuousJournal* trv_method_frame::journal_of(TRV& object) const {
    return journalled_ ? object.get_journal(true) : nullptr;
}

void write_entity_arg(jstream& stream, ENTITY* entity) {
    if (entity == nullptr) {
        stream << " '() ";
        return;
    }
    journal_name_map& names = stream.journal().name_map();
    if (names.is_defined(entity)) {
        stream << names.find_name(entity);
        return;
    }
    stream << *entity;
}

void write_body_arg(jstream& stream, BODY* body) {
    write_entity_arg(stream, body);
}

void write_list_arg(jstream& stream, const char* argument, std::size_t count,
                    ENTITY* const* entities) {
    const std::string name = jvar_name(argument);
    stream << "(define " << name << " (list \n";
    for (std::size_t i = 0; i < count; ++i) {
        stream << "\t";
        write_entity_arg(stream, entities[i]);
        // The semicolon starts a script comment that numbers the element from 0.
        stream << " ; " << name << "_" << i << "\n";
    }
    stream << "))\n\n";
}

std::string write_object_creation(jstream& stream, const void* object, const char* object_base,
                                  const char* qualified_constructor, const char* argument,
                                  ENTITY* entity) {
    journal_name_map& names = stream.journal().name_map();
    // The constructor form below refers to the entity by name, so an unknown entity is defined and
    // entered in the map first; find_name then finds it.
    if (entity != nullptr && !names.is_defined(entity)) {
        const std::string name = names.index_name(jvar_name(argument).c_str());
        stream << "(define " << name << " " << ContinuousJournal::entity_text(*entity) << ")\n";
        names.overwrite(entity, name);
    }
    const std::string variable = names.index_name(object_base);
    // Replaces an entry left under the same address, such as that of an object destroyed earlier.
    names.overwrite(object, variable);
    stream << "("
           << "define " << variable;
    if (entity != nullptr) {
        stream << " "
               << "(" << jclass_name(qualified_constructor) << " " << names.find_name(entity) << ")"
               << ")"
               << "\n";
    } else {
        stream << "(" << jclass_name(qualified_constructor) << ")"
               << ")"
               << "\n";
    }
    return variable;
}

void write_call_opening(jstream& stream, const char* qualified_method, const void* object) {
    stream << "(" << jfunc_name(qualified_method) << stream.journal().name_map().find_name(object);
}
