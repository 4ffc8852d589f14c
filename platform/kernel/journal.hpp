#pragma once
// The journal: calls of the public interface recorded as script text, so
// that a session can be replayed.
//
// Text goes to one process-wide output: a file that the host names, or an
// in-memory buffer for tests. Nothing is written while the journal flag
// (CJPushLevel::m_chk_jrnl_flag) is 0.
//
// Script names: jfunc_name("TRV_HEAL_STITCH::do_stitch") is
// "trv-heal-stitch:do-stitch " (lower case, "::" becomes ":", "_" becomes
// "-", with a trailing blank so that the object's variable can follow it
// directly); jclass_name("TRV_REPAIR::TRV_REPAIR") is "trv-repair";
// jvar_name("entities_to_check") is "entities-to-check". An entity that is
// not yet named is written as (define <name> (entity:tagged "<type>" <n>)),
// where n counts the entities defined in the process's journal.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>

#include "platform/base/memory.hpp"

class ENTITY;
class BODY;
class FACE;

// Where journal text goes.
namespace journal_output {
// Appends to the file at `path`; false when it cannot be opened.
bool use_file(const char* path);
// Collects the text in memory (tests).
void use_memory();
// Stops writing anywhere.
void close();
// The text collected in memory so far.
std::string memory_text();
void clear_memory();
// The stream journal text is written to, or null when there is none.
FILE* file();
}  // namespace journal_output

// One journal level per journalled call on a thread. A level is pushed only
// while the journal flag is above 0 and no call of the thread is being
// journalled already, so that the calls a journalled call makes are not
// recorded a second time; pop_jrnl_lvl is called only when the push said
// the call is journalled.
class CJPushLevel {
  public:
    static std::atomic<int> m_chk_jrnl_flag;

    CJPushLevel() = default;
    ~CJPushLevel();
    CJPushLevel(const CJPushLevel&) = delete;
    CJPushLevel& operator=(const CJPushLevel&) = delete;

    bool push_jrnl_lvl();
    void pop_jrnl_lvl();
    // The calling thread's journal level.
    static int level();

  private:
    bool pushed_ = false;
};

// Maps the address of an object or entity to its script variable.
class journal_name_map {
  public:
    bool is_defined(const void* address) const;
    // The name, or "" when the address has none.
    std::string find_name(const void* address) const;
    // A fresh variable name formed from a base name: base1, base2, ...
    std::string index_name(const char* base);
    void insert(const void* address, const std::string& name);
    void overwrite(const void* address, const std::string& name);

  private:
    std::unordered_map<const void*, std::string> names_;
    std::unordered_map<std::string, unsigned> counters_;
};

class ContinuousJournal : public QOR::QOR_heap {
  public:
    ContinuousJournal() = default;
    ~ContinuousJournal() = default;
    ContinuousJournal(const ContinuousJournal&) = delete;
    ContinuousJournal& operator=(const ContinuousJournal&) = delete;

    // Opens an entry under `key`; the entity, when given, is the entry's input.
    void preprocess(ENTITY* entity, const char* key);
    void preprocess_other(ENTITY* entity, const char* name, const char* key, const char* file);
    // Defines the entity under `name` in the journal.
    void generate_entity(ENTITY* entity, const char* name);
    void generate_scm_footer();
    void emit(const char* text);

    const std::string& entity_name() const { return entity_name_; }
    const std::string& key() const { return key_; }
    const std::string& file_name() const { return file_name_; }
    // The stream of the journal's output (null when journalling goes nowhere).
    FILE* file() const { return journal_output::file(); }
    journal_name_map& name_map();

    // The script text that defines an entity (without a name).
    static std::string entity_text(const ENTITY& entity);

  private:
    ENTITY* entity_ = nullptr;
    std::string entity_name_;
    std::string key_;
    std::string file_name_;
};

// A script form assembled from pieces, then written out in one piece.
class jstream {
  public:
    explicit jstream(ContinuousJournal& journal) : journal_(journal) {}
    jstream(const jstream&) = delete;
    jstream& operator=(const jstream&) = delete;

    jstream& operator<<(const char* text);
    jstream& operator<<(const std::string& text);
    // "%g": six significant digits, the shorter of fixed and exponent form.
    jstream& operator<<(double value);
    jstream& operator<<(int value);
    jstream& operator<<(std::size_t value);
    jstream& operator<<(bool value);  // "#t" or "#f"

    void emit();
    ContinuousJournal& journal() const { return journal_; }
    std::string text() const { return text_.str(); }

  private:
    ContinuousJournal& journal_;
    std::ostringstream text_;
};

// Writes the entity's name, defining it in the journal first when it has none.
jstream& operator<<(jstream& stream, const ENTITY& entity);
jstream& operator<<(jstream& stream, const BODY& body);
jstream& operator<<(jstream& stream, const FACE& face);

std::string jfunc_name(const char* qualified_method);
std::string jclass_name(const char* qualified_constructor);
std::string jvar_name(const char* argument);

// The base of the interface classes: a heap object that cannot be copied and
// owns its journal.
class TRV : public QOR::QOR_heap {
  public:
    TRV() = default;
    virtual ~TRV();
    TRV(const TRV&) = delete;
    TRV& operator=(const TRV&) = delete;

    // The object's journal, made on first use while the journal flag is above
    // 0 and `create` is true; null otherwise.
    ContinuousJournal* get_journal(bool create);

  private:
    std::unique_ptr<ContinuousJournal> journal_;
};
