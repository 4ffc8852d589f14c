#include "heal/veviruza/SDK/trv_frame.hpp"

#include "platform/kernel/topology.hpp"

trv_method_frame::trv_method_frame(const char* qualified_name) : report_(qualified_name) {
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
        stream << " ; " << name << "_" << i << "\n";
    }
    stream << "))\n\n";
}
