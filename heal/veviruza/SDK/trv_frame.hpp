#pragma once
// The frame every public method of the interface classes runs in: an
// entry-and-exit report named after the method, and a journal level pushed
// only while the journal flag is above 0. The level is popped when the frame
// closes, also while an error passes through, and the report goes last.
//
// A method writes its journal entry right after opening the frame, before
// its work, so that the entry records the call even when the work fails.

#include <cstddef>
#include <string>

#include "platform/base/timers.hpp"
#include "platform/kernel/journal.hpp"

class BODY;
class ENTITY;

class trv_method_frame {
  public:
    explicit trv_method_frame(const char* qualified_name);
    trv_method_frame(const trv_method_frame&) = delete;
    trv_method_frame& operator=(const trv_method_frame&) = delete;

    // Whether this call is journalled (a level was pushed for it).
    bool journalled() const { return journalled_; }
    // The interface object's journal when this call is journalled and the
    // object has one; null otherwise.
    ContinuousJournal* journal_of(TRV& object) const;

  private:
    report_sdk_entry_and_exit report_;
    CJPushLevel level_;
    bool journalled_ = false;
};

// -------- journal pieces of the script-stream form --------

// " '() " for null, the entity's journal name when it has one, else the
// entity defined in the journal and then named.
void write_entity_arg(jstream& stream, ENTITY* entity);
void write_body_arg(jstream& stream, BODY* body);
// "(define V (list \n", one "\tE ; V_i\n" per element, "))\n\n", where V is
// the script name of `argument`.
void write_list_arg(jstream& stream, const char* argument, std::size_t count,
                    ENTITY* const* entities);

// The object's script variable at its construction: the entity argument
// defined first when the journal does not know it yet (a fresh variable from
// the argument's script name), the object's own fresh variable from
// `object_base`, then "(define O (C E))\n" with C the constructor's script
// name, or "(define O(C))\n" for a constructor without entity argument.
// Answers the object's variable.
std::string write_object_creation(jstream& stream, const void* object, const char* object_base,
                                  const char* qualified_constructor, const char* argument,
                                  ENTITY* entity);
// The opening of a method's call form, "(F O": the caller adds the
// arguments and ")\n".
void write_call_opening(jstream& stream, const char* qualified_method, const void* object);
