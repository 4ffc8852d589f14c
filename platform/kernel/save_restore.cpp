/*
 * Turns entity data into text records and back, and finds the registered class for a saved one. A
 * record is a row of tokens parted by spaces, each opening with a letter for its kind.
 * entity_writer appends tokens until take_record hands the text over; entity_reader moves a
 * position forward through next_token, so reads must follow the order of the writes, and a
 * mismatch ends in fail. Apart from that, restore_def objects link themselves into a tree below
 * ENTITY_subclasses, which find_restore_def searches with the chain from peek_id_chain.
 */
#include "platform/kernel/save_restore.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/versions.hpp"

restore_subclasses ENTITY_subclasses;

namespace {

// Codes are requested by position in this table, so its order must stay in step with
// kernel_save_error, and the null pair must stay last.
constexpr message_pair save_messages[] = {
    {"BAD_SAVE_DATA", "saved entity data is damaged"},
    {"BAD_SAVE_FRAMING", "saved model text is damaged"},
    {"UNKNOWN_SAVED_CLASS", "saved entity of an unknown class"},
    {"SAVE_FILE_ERROR", "model file cannot be read or written"},
    {nullptr, nullptr},
};

// Returns a reference so that scoped_save_version can assign through it; each thread has its own
// value, starting at bv::latest.
int& thread_save_version() {
    thread_local int version = bv::latest;
    return version;
}

int& thread_restore_version() {
    thread_local int version = bv::latest;
    return version;
}

// Escapes quotes, backslashes and line breaks, so the result holds no raw newline or carriage
// return. Spaces stay as they are, which is why the reader must find the closing quote before it
// looks for a separator.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

// Where a quoted string that starts at `from` (on the quote) ends: the index
// after the closing quote, or npos when it does not close.
std::size_t end_of_quoted(std::string_view text, std::size_t from) {
    for (std::size_t i = from + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Steps over the escaped character, so the quote in \" does not count as the closing
            // one.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool parse_int64(std::string_view text, std::int64_t& value) {
    // The limit leaves room for the terminator in the buffer; a 64-bit integer needs at most 20
    // characters with its sign.
    if (text.empty() || text.size() > 24) {
        return false;
    }
    char buffer[32];
    // strtoll needs a terminated string, and a view into a record has no terminator of its own.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long long v = std::strtoll(buffer, &end, 10);
    // The end test rejects trailing characters: "12x" stops at the x and fails.
    if (errno != 0 || end != buffer + text.size()) {
        return false;
    }
    value = v;
    return true;
}

bool parse_double(std::string_view text, double& value) {
    if (text.empty() || text.size() > 40) {
        return false;
    }
    char buffer[48];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    value = std::strtod(buffer, &end);
    return end == buffer + text.size();
}

}  // namespace

// Gives free functions such as find_restore_def a way to the sibling and child links of the
// registry.
struct restore_registry_access {
    static const restore_def* first_child(const restore_subclasses* head) { return head->first; }
    static const restore_def* next(const restore_def* d) { return d->next_sibling_; }
    static const restore_subclasses* children(const restore_def* d) { return d->own_head_; }
};

const message_module& get_kernel_save_errmod() {
    // Built on the first call, so code that runs during static initialisation can already ask for
    // a code.
    static const message_module module("kernel/save", save_messages);
    return module;
}

err_mess_type kernel_save_error_code(int position) {
    return get_kernel_save_errmod().message_code(position);
}

int get_save_version() {
    return thread_save_version();
}
int get_restore_version() {
    return thread_restore_version();
}

// Saves the old version before the body overwrites it; the destructor puts it back, so nested
// scopes must end in reverse order on the thread that opened them.
scoped_save_version::scoped_save_version(int version) : previous_(thread_save_version()) {
    thread_save_version() = version;
}
scoped_save_version::~scoped_save_version() {
    thread_save_version() = previous_;
}

scoped_restore_version::scoped_restore_version(int version) : previous_(thread_restore_version()) {
    thread_restore_version() = version;
}
scoped_restore_version::~scoped_restore_version() {
    thread_restore_version() = previous_;
}

// -------- entity_writer --------

entity_writer::entity_writer(const ENTITY_LIST& saved, int save_version)
    : saved_(saved), save_version_(save_version) {}

void entity_writer::separate() {
    if (!record_.empty()) {
        record_ += ' ';
    }
}

// Puts the level straight after the closing quote with no space, so name "a b" at level 2 becomes
// N"a b"2 and stays one token.
void entity_writer::write_id_level(const char* save_name, int level) {
    separate();
    record_ += 'N';
    record_ += quote(save_name != nullptr ? save_name : "");
    record_ += std::to_string(level);
}

void entity_writer::write_int(std::int64_t value) {
    separate();
    record_ += 'I';
    record_ += std::to_string(value);
}

void entity_writer::write_double(double value) {
    separate();
    // The shortest text that reads back to the same double: exact, and
    // several times cheaper than formatting 17 digits with printf, which
    // dominated the save of a large model.
    char buffer[40];
    buffer[0] = 'D';
    // The shortest form of a double takes at most 24 characters, so the 39 bytes left after the
    // kind letter suffice and the result needs no error check.
    const std::to_chars_result r = std::to_chars(buffer + 1, buffer + sizeof buffer, value);
    record_.append(buffer, r.ptr);
}

void entity_writer::write_string(std::string_view text) {
    separate();
    record_ += 'S';
    record_ += quote(text);
}

// Writes the chosen text, not a number, so read_logical must be given the same pair of texts.
void entity_writer::write_logical(bool value, const char* false_text, const char* true_text) {
    separate();
    record_ += 'L';
    record_ += quote(value ? true_text : false_text);
}

// Stores the entity's index in the saved list, so that numbering must be settled before pointers
// are written; null becomes -1.
void entity_writer::write_ptr(const ENTITY* entity) {
    separate();
    record_ += 'P';
    record_ += std::to_string(entity == nullptr ? -1 : saved_.lookup(entity));
}

void entity_writer::write_position(const QOR::position& p) {
    write_double(p.x());
    write_double(p.y());
    write_double(p.z());
}

void entity_writer::write_vector(const QOR::vector& v) {
    write_double(v.x());
    write_double(v.y());
    write_double(v.z());
}

void entity_writer::write_interval(const QOR::interval& i) {
    write_double(i.low());
    write_double(i.high());
}

std::string entity_writer::take_record() {
    std::string out;
    // The swap leaves record_ empty, so the next record starts without a leading space.
    out.swap(record_);
    return out;
}

// -------- entity_reader --------

entity_reader::entity_reader(std::string_view record, int record_index, int restore_version)
    : record_(record), record_index_(record_index), restore_version_(restore_version) {}

// Callers count on this not returning: read_logical has no return after it, and next_token would
// go on to read past the end. pos_ still marks the offending token when next_token fails, but lies
// behind it when its content fails to parse.
void entity_reader::fail(const std::string& what) const {
    sys_error(kernel_save_error_code(kernel_save_error::BAD_DATA),
              "record " + std::to_string(record_index_) + ", offset " + std::to_string(pos_) +
                  ": " + what);
}

// Looks past spaces without moving pos_; the zero character stands for the end of the record,
// which at_end relies on.
char entity_reader::peek_kind() const {
    std::size_t p = pos_;
    while (p < record_.size() && record_[p] == ' ') {
        ++p;
    }
    return p < record_.size() ? record_[p] : '\0';
}

bool entity_reader::at_end() const {
    return peek_kind() == '\0';
}

// Returns the token without its kind letter but with its quotes, as a view into the record. For
// N"a b"2 I5 read from offset 0, the result is "a b"2 and pos_ becomes 7, on the space before I5.
std::string_view entity_reader::next_token(char kind, const char* what) {
    while (pos_ < record_.size() && record_[pos_] == ' ') {
        ++pos_;
    }
    if (pos_ >= record_.size()) {
        fail(std::string("record ends where ") + what + " was expected");
    }
    if (record_[pos_] != kind) {
        fail(std::string("found '") + record_[pos_] + "' where " + what + " was expected");
    }
    const std::size_t start = pos_ + 1;
    std::size_t end = start;
    // Quoted text may contain spaces, so its end is found by the closing quote rather than the
    // next space.
    if (end < record_.size() && record_[end] == '"') {
        end = end_of_quoted(record_, end);
        if (end == std::string_view::npos) {
            fail(std::string("unterminated text in ") + what);
        }
        // An id-level token carries its level after the closing quote.
        while (end < record_.size() && record_[end] != ' ') {
            ++end;
        }
    } else {
        while (end < record_.size() && record_[end] != ' ') {
            ++end;
        }
    }
    pos_ = end;
    return record_.substr(start, end - start);
}

// Expects the quotes still in place and drops the first and last character. An escape other than
// \n or \r yields the escaped character itself, which covers \" and \\.
std::string entity_reader::unquote(std::string_view quoted) {
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        // The bound keeps a backslash just before the closing quote from pulling that quote into
        // the text.
        if (c == '\\' && i + 2 < quoted.size()) {
            c = quoted[++i];
            c = c == 'n' ? '\n' : (c == 'r' ? '\r' : c);
        }
        out += c;
    }
    return out;
}

void entity_reader::read_id_level(const char* save_name, int level) {
    const std::string_view token = next_token('N', "a class name");
    const std::size_t close = end_of_quoted(token, 0);
    std::int64_t read_level = 0;
    // The npos test must come first, because substr throws when its start lies beyond the end.
    if (close == std::string_view::npos || !parse_int64(token.substr(close), read_level)) {
        fail("malformed class name");
    }
    const std::string name = unquote(token.substr(0, close));
    if (name != save_name || read_level != level) {
        fail("class \"" + name + "\" level " + std::to_string(read_level) + " where \"" +
             save_name + "\" level " + std::to_string(level) + " was expected");
    }
}

std::int64_t entity_reader::read_int() {
    std::int64_t value = 0;
    if (!parse_int64(next_token('I', "an integer"), value)) {
        fail("malformed integer");
    }
    return value;
}

int entity_reader::read_int32() {
    const std::int64_t value = read_int();
    // The record holds 64-bit integers, so the range is checked before the cast could lose bits.
    if (value < INT32_MIN || value > INT32_MAX) {
        fail("integer out of range");
    }
    return static_cast<int>(value);
}

std::size_t entity_reader::read_count() {
    const std::int64_t n = read_int();
    // Every item takes at least two bytes of the record.
    if (n < 0 || static_cast<std::uint64_t>(n) > (record_.size() - pos_) / 2 + 1) {
        fail("count " + std::to_string(n) + " does not fit in the record");
    }
    return static_cast<std::size_t>(n);
}

double entity_reader::read_double() {
    double value = 0.0;
    if (!parse_double(next_token('D', "a number"), value)) {
        fail("malformed number");
    }
    return value;
}

std::string entity_reader::read_string() {
    const std::string_view token = next_token('S', "a text");
    // The length test catches a lone quote, which would otherwise pass as both the opening and the
    // closing one.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        fail("malformed text");
    }
    return unquote(token);
}

bool entity_reader::read_logical(const char* false_text, const char* true_text) {
    const std::string_view token = next_token('L', "a logical");
    const std::string text = unquote(token);
    if (text == true_text) {
        return true;
    }
    if (text == false_text) {
        return false;
    }
    fail("logical \"" + text + "\" is neither \"" + false_text + "\" nor \"" + true_text + "\"");
}

// Returns an index carried in a pointer, not the address of an entity, so it must not be
// dereferenced before it is exchanged for the real one. The null marker -1 goes through
// index_as_pointer as well.
ENTITY* entity_reader::read_ptr() {
    std::int64_t index = 0;
    if (!parse_int64(next_token('P', "an entity index"), index) || index < -1 ||
        index > INT32_MAX) {
        fail("malformed entity index");
    }
    return index_as_pointer(static_cast<std::intptr_t>(index));
}

QOR::position entity_reader::read_position() {
    // Separate statements fix the order of the reads to x, y, z, as write_position wrote them.
    const double x = read_double();
    const double y = read_double();
    const double z = read_double();
    return {x, y, z};
}

QOR::vector entity_reader::read_vector() {
    const double x = read_double();
    const double y = read_double();
    const double z = read_double();
    return {x, y, z};
}

QOR::interval entity_reader::read_interval() {
    const double low = read_double();
    const double high = read_double();
    return {low, high};
}

// Collects the run of class names at the current position, up to the first token of another kind.
// A second reader does the parsing, so pos_ here does not move and the same names can be read
// again or skipped.
std::vector<std::pair<std::string, int>> entity_reader::peek_id_chain() const {
    entity_reader probe(record_, record_index_, restore_version_);
    probe.pos_ = pos_;
    std::vector<std::pair<std::string, int>> chain;
    while (probe.peek_kind() == 'N') {
        const std::string_view token = probe.next_token('N', "a class name");
        const std::size_t close = end_of_quoted(token, 0);
        std::int64_t level = 0;
        if (close == std::string_view::npos || !parse_int64(token.substr(close), level)) {
            probe.fail("malformed class name");
        }
        chain.emplace_back(unquote(token.substr(0, close)), static_cast<int>(level));
    }
    return chain;
}

// Checks only that the tokens are of kind N; names and levels are not compared, unlike in
// read_id_level.
void entity_reader::skip_id_levels(int count) {
    for (int i = 0; i < count; ++i) {
        next_token('N', "a class name");
    }
}

// -------- the registry --------

restore_def::restore_def(restore_subclasses& parent, const char* save_name, int* type_id,
                         restore_function maker, restore_subclasses& own)
    : parent_head_(&parent), save_name_(save_name), make_(maker), own_head_(&own) {
    // Lets classes derived from this one find it as their parent through the head they register
    // under. Both heads are kept by address, so they must outlive this object.
    own.owner = this;
    // Appends at the tail, so siblings stay in order of registration; an empty list needs first
    // set as well as last.
    if (parent.last == nullptr) {
        parent.first = this;
    } else {
        parent.last->next_sibling_ = this;
    }
    parent.last = this;
    if (type_id != nullptr) {
        *type_id = next_registered_type_id();
    }
}

// Counts this class and its ancestors: one without a parent is at level 1, its direct subclass at
// level 2.
int restore_def::level() const {
    int depth = 1;
    for (const restore_def* p = parent(); p != nullptr; p = p->parent()) {
        ++depth;
    }
    return depth;
}

const restore_def* find_restore_def(const std::vector<std::pair<std::string, int>>& chain,
                                    int& unmatched) {
    // Starts at the full length and drops by one per match. For a chain of leaf "b" level 2 and
    // base "a" level 1, where only "a" is registered, the result is the definition of "a" with
    // unmatched 1. If "a" is unknown too, the result is null and unmatched stays 2.
    unmatched = static_cast<int>(chain.size());
    const restore_subclasses* head = &ENTITY_subclasses;
    const restore_def* found = nullptr;
    // The chain runs from the leaf up; match it from the root down.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const restore_def* match = nullptr;
        for (const restore_def* d = restore_registry_access::first_child(head); d != nullptr;
             d = restore_registry_access::next(d)) {
            if (it->first == d->save_name() && it->second == d->level()) {
                match = d;
                break;
            }
        }
        if (match == nullptr) {
            // A class below an unknown one cannot be placed, so the search stops with the deepest
            // match. The unmatched names are the leaf ones, which come first in the record, so the
            // count fits skip_id_levels.
            break;
        }
        found = match;
        --unmatched;
        // Narrows the next step to subclasses of the match, so an equal name in another branch is
        // not picked up.
        head = restore_registry_access::children(match);
    }
    return found;
}
