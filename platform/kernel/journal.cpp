/*
 * Writes kernel calls as Lisp-like script text to one output shared by the whole process, either
 * an appended file or a memory buffer. A thread first takes a journal level; the journal then
 * writes a header, entity definitions, the streamed call text and a footer. Entities are referred
 * to by names kept in one shared map, so a definition has to reach the output before the text that
 * uses its name. With no output open, the text is dropped.
 */
#include "platform/kernel/journal.hpp"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/kernel/entity.hpp"
#include "platform/kernel/topology.hpp"

std::atomic<int> CJPushLevel::m_chk_jrnl_flag{0};

namespace {

// The one output of the process's journal.
struct output_state {
    // Guards the fields below. It is not recursive, so code holding it must not call write_text or
    // another function that locks.
    std::mutex lock;
    FILE* file = nullptr;
    bool owns_file = false;
    char* memory = nullptr;  // open_memstream's buffer
    std::size_t memory_size = 0;
    bool in_memory = false;
    unsigned entities_defined = 0;
};

output_state& output() {
    static output_state state;
    return state;
}

// The caller holds the lock. fclose comes before free because closing a memory stream flushes into
// the buffer and updates the pointer to it. entities_defined is left alone, so numbering runs on
// into the next output.
void close_locked(output_state& s) {
    if (s.file != nullptr && s.owns_file) {
        std::fclose(s.file);
    }
    s.file = nullptr;
    s.owns_file = false;
    std::free(s.memory);
    s.memory = nullptr;
    s.memory_size = 0;
    s.in_memory = false;
}

void write_text(const std::string& text) {
    auto& s = output();
    std::lock_guard guard(s.lock);
    if (s.file != nullptr) {
        std::fputs(text.c_str(), s.file);
    }
}

int& thread_level() {
    thread_local int level = 0;
    return level;
}

// Maps a C++ name to script form: "Ab::cd_Ef" becomes "ab:cd-ef". A single colon stays as it is.
std::string script_case(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out += ':';
            ++i;
        } else if (c == '_') {
            out += '-';
        } else {
            // tolower is undefined for negative values other than EOF, hence the cast through
            // unsigned char.
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

namespace journal_output {

// The previous output is closed even when the new one fails to open, so a null or bad path leaves
// no output.
bool use_file(const char* path) {
    auto& s = output();
    std::lock_guard guard(s.lock);
    close_locked(s);
    FILE* f = path != nullptr ? std::fopen(path, "a") : nullptr;
    if (f == nullptr) {
        return false;
    }
    s.file = f;
    s.owns_file = true;
    return true;
}

void use_memory() {
    auto& s = output();
    std::lock_guard guard(s.lock);
    close_locked(s);
    s.file = open_memstream(&s.memory, &s.memory_size);
    s.owns_file = true;
    s.in_memory = s.file != nullptr;
}

void close() {
    auto& s = output();
    std::lock_guard guard(s.lock);
    close_locked(s);
}

std::string memory_text() {
    auto& s = output();
    std::lock_guard guard(s.lock);
    if (!s.in_memory || s.file == nullptr) {
        return {};
    }
    // The buffer pointer and size are current only after a flush.
    std::fflush(s.file);
    return std::string(s.memory, s.memory_size);
}

void clear_memory() {
    auto& s = output();
    bool was_memory = false;
    {
        // The lock is released before use_memory, which takes it again.
        std::lock_guard guard(s.lock);
        was_memory = s.in_memory;
    }
    if (was_memory) {
        use_memory();
    }
}

// The stream remains owned here: callers must not close it, and the pointer is invalid once the
// output is closed or replaced.
FILE* file() {
    auto& s = output();
    std::lock_guard guard(s.lock);
    return s.file;
}

}  // namespace journal_output

CJPushLevel::~CJPushLevel() {
    if (pushed_) {
        pop_jrnl_lvl();
    }
}

// Succeeds only for a thread's outermost level: while one object holds it, a second on the same
// thread gets false.
bool CJPushLevel::push_jrnl_lvl() {
    if (m_chk_jrnl_flag.load() <= 0 || thread_level() > 0 || pushed_) {
        return false;
    }
    ++thread_level();
    pushed_ = true;
    return true;
}

// pushed_ lets an explicit pop be followed by the destructor without lowering the level twice. The
// level is per thread, so pop on the pushing thread.
void CJPushLevel::pop_jrnl_lvl() {
    if (pushed_) {
        --thread_level();
        pushed_ = false;
    }
}

int CJPushLevel::level() {
    return thread_level();
}

bool journal_name_map::is_defined(const void* address) const {
    return names_.find(address) != names_.end();
}

std::string journal_name_map::find_name(const void* address) const {
    auto it = names_.find(address);
    return it == names_.end() ? std::string() : it->second;
}

// Each base has its own counter: "entity" gives entity1, then entity2.
std::string journal_name_map::index_name(const char* base) {
    const std::string b = base != nullptr ? base : "var";
    return b + std::to_string(++counters_[b]);
}

// Keeps the name an address already has, unlike overwrite.
void journal_name_map::insert(const void* address, const std::string& name) {
    names_.emplace(address, name);
}

void journal_name_map::overwrite(const void* address, const std::string& name) {
    names_[address] = name;
}

journal_name_map& ContinuousJournal::name_map() {
    // One map for the whole journal, so that an entity named by one call is
    // known by that name to every later call.
    static journal_name_map map;
    return map;
}

void ContinuousJournal::preprocess(ENTITY* entity, const char* key) {
    entity_ = entity;
    key_ = key != nullptr ? key : "";
    write_text(";; journal entry " + key_ + "\n");
}

void ContinuousJournal::preprocess_other(ENTITY* entity, const char* name, const char* key,
                                         const char* file) {
    file_name_ = file != nullptr ? file : "";
    preprocess(entity, key);
    if (entity != nullptr && name != nullptr) {
        generate_entity(entity, name);
    }
}

// Takes a new number on every call, even for the same entity or with no output open.
std::string ContinuousJournal::entity_text(const ENTITY& entity) {
    auto& s = output();
    unsigned n = 0;
    {
        std::lock_guard guard(s.lock);
        n = ++s.entities_defined;
    }
    return std::string("(entity:tagged \"") + entity.type_name() + "\" " + std::to_string(n) + ")";
}

void ContinuousJournal::generate_entity(ENTITY* entity, const char* name) {
    entity_name_ = name != nullptr ? name : "";
    if (entity == nullptr) {
        write_text("(define " + entity_name_ + " '())\n");
        return;
    }
    write_text("(define " + entity_name_ + " " + entity_text(*entity) + ")\n");
    // Later references use this newest name.
    name_map().overwrite(entity, entity_name_);
}

void ContinuousJournal::generate_scm_footer() {
    write_text(";; end of journal entry " + key_ + "\n");
}

void ContinuousJournal::emit(const char* text) {
    if (text != nullptr) {
        write_text(text);
    }
}

jstream& jstream::operator<<(const char* text) {
    text_ << (text != nullptr ? text : "");
    return *this;
}

jstream& jstream::operator<<(const std::string& text) {
    text_ << text;
    return *this;
}

jstream& jstream::operator<<(double value) {
    char buffer[32];
    // %g keeps six significant digits: 1234567.0 is written as 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    text_ << buffer;
    return *this;
}

jstream& jstream::operator<<(int value) {
    text_ << value;
    return *this;
}

jstream& jstream::operator<<(std::size_t value) {
    text_ << value;
    return *this;
}

jstream& jstream::operator<<(bool value) {
    text_ << (value ? "#t" : "#f");
    return *this;
}

void jstream::emit() {
    const std::string text = text_.str();
    journal_.emit(text.c_str());
    // Emptied so that the next emit does not repeat this text.
    text_.str({});
}

jstream& operator<<(jstream& stream, const ENTITY& entity) {
    journal_name_map& names = stream.journal().name_map();
    if (!names.is_defined(&entity)) {
        const std::string name = names.index_name("entity");
        // Goes straight to the journal while the stream's own text is still buffered, so the
        // definition precedes the expression that uses the name.
        stream.journal().emit(
            ("(define " + name + " " + ContinuousJournal::entity_text(entity) + ")\n").c_str());
        names.insert(&entity, name);
    }
    return stream << names.find_name(&entity);
}

jstream& operator<<(jstream& stream, const BODY& body) {
    // Without the cast this overload would call itself forever.
    return stream << static_cast<const ENTITY&>(body);
}

jstream& operator<<(jstream& stream, const FACE& face) {
    return stream << static_cast<const ENTITY&>(face);
}

std::string jfunc_name(const char* qualified_method) {
    return script_case(qualified_method != nullptr ? qualified_method : "") + " ";
}

// Keeps the part before the first "::", so "Ab::Ab" gives "ab".
std::string jclass_name(const char* qualified_constructor) {
    const std::string name = qualified_constructor != nullptr ? qualified_constructor : "";
    const auto colons = name.find("::");
    return script_case(colons == std::string::npos ? name : name.substr(0, colons));
}

std::string jvar_name(const char* argument) {
    return script_case(argument != nullptr ? argument : "");
}

TRV::~TRV() = default;

// Creates the journal on first request while the flag is positive. An existing one is returned
// whatever the flag; otherwise the result is null.
ContinuousJournal* TRV::get_journal(bool create) {
    if (!journal_ && create && CJPushLevel::m_chk_jrnl_flag.load() > 0) {
        journal_.reset(QOR_NEW ContinuousJournal);
    }
    return journal_.get();
}
