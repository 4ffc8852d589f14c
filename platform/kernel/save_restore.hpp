#pragma once
// Save and restore: the record streams entities write themselves into, the
// registry of restorable classes, and the save and restore version numbers.
//
// Record rule. A class's save_common writes its own save name and level
// (write_id_level), then calls its base's save_common, then writes its own
// fields; restore_common reads in the same order. A record therefore starts
// with the chain of names from the leaf up and continues with the fields
// from the root down, which lets a record of an unknown class be restored as
// its deepest registered ancestor: the unknown names are skipped, the
// ancestor reads its part, and the rest of the record is skipped.
//
// The byte format is described in docs/model-format.md.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/box.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/message_module.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"

// -------- errors --------

// Positions of the module "kernel/save".
namespace kernel_save_error {
inline constexpr int BAD_DATA = 0;     // a record's content is not what its class reads
inline constexpr int BAD_FRAMING = 1;  // header, record frames or end mark damaged
inline constexpr int UNKNOWN_CLASS = 2;
inline constexpr int FILE_ERROR = 3;
}  // namespace kernel_save_error

const message_module& get_kernel_save_errmod();
err_mess_type kernel_save_error_code(int position);

// -------- versions --------

// The save version written into new files: the newest behaviour version,
// unless a test saves at an older one.
int get_save_version();
// While a restore runs: the save version of the file being read; otherwise
// the newest version.
int get_restore_version();

// Saves at an older version for the scope of a test.
class scoped_save_version {
  public:
    explicit scoped_save_version(int version);
    ~scoped_save_version();
    scoped_save_version(const scoped_save_version&) = delete;
    scoped_save_version& operator=(const scoped_save_version&) = delete;

  private:
    int previous_;
};

// Sets the restore version while a file is read.
class scoped_restore_version {
  public:
    explicit scoped_restore_version(int version);
    ~scoped_restore_version();
    scoped_restore_version(const scoped_restore_version&) = delete;
    scoped_restore_version& operator=(const scoped_restore_version&) = delete;

  private:
    int previous_;
};

// -------- writing --------

class entity_writer {
  public:
    // Pointers are written as their index in `saved`; an entity not in it,
    // and null, as -1.
    explicit entity_writer(const ENTITY_LIST& saved, int save_version = get_save_version());

    int save_version() const { return save_version_; }
    const ENTITY_LIST& saved() const { return saved_; }
    void write_id_level(const char* save_name, int level);
    void write_int(std::int64_t value);
    void write_double(double value);
    void write_string(std::string_view text);
    void write_logical(bool value, const char* false_text = "F", const char* true_text = "T");
    void write_ptr(const ENTITY* entity);
    void write_position(const QOR::position& p);
    void write_vector(const QOR::vector& v);
    void write_interval(const QOR::interval& i);

    // The record written so far, and a fresh start for the next one.
    std::string take_record();

  private:
    void separate();
    const ENTITY_LIST& saved_;
    int save_version_;
    std::string record_;
};

// -------- reading --------

// Reads one record. Every reader raises a kernel error that names the record
// and the token when the data is not what it expects.
class entity_reader {
  public:
    entity_reader(std::string_view record, int record_index, int restore_version);

    int restore_version() const { return restore_version_; }
    int record_index() const { return record_index_; }

    // Reads the class's name and level and checks them against the expected
    // ones, so that a class reading another class's record is caught.
    void read_id_level(const char* save_name, int level);
    std::int64_t read_int();
    int read_int32();
    // A count of items still to come in this record: refused when the record
    // is too short to hold that many.
    std::size_t read_count();
    double read_double();
    std::string read_string();
    bool read_logical(const char* false_text = "F", const char* true_text = "T");
    // An entity index as a pointer (index_as_pointer), fixed up later.
    ENTITY* read_ptr();
    QOR::position read_position();
    QOR::vector read_vector();
    QOR::interval read_interval();

    // The leading (name, level) chain of the record, without consuming it.
    std::vector<std::pair<std::string, int>> peek_id_chain() const;
    // Skips `count` leading id-level tokens.
    void skip_id_levels(int count);
    bool at_end() const;

    [[noreturn]] void fail(const std::string& what) const;

  private:
    char peek_kind() const;
    std::string_view next_token(char kind, const char* what);
    static std::string unquote(std::string_view quoted);

    std::string_view record_;
    std::size_t pos_ = 0;
    int record_index_;
    int restore_version_;
};

// -------- the registry of restorable classes --------

class restore_def;

// The head of a class's list of registered subclasses. Constant-initialised,
// so that a subclass may register before its parent, in any order of static
// initialisation.
struct restore_subclasses {
    restore_def* first = nullptr;
    restore_def* last = nullptr;
    restore_def* owner = nullptr;  // the class whose subclasses these are
};

// Makes a default instance of a class (owner null), for restore.
using restore_function = ENTITY* (*)();

// The restore function of a default-constructible class.
template <class T>
ENTITY* restore_default() {
    return new (__FILE__, __LINE__) T;
}

class restore_def {
  public:
    // Registers a class under its parent's head. `type_id`, when given, is
    // assigned a fresh id. `own` is the head the class's subclasses join.
    restore_def(restore_subclasses& parent, const char* save_name, int* type_id,
                restore_function maker, restore_subclasses& own);
    restore_def(const restore_def&) = delete;
    restore_def& operator=(const restore_def&) = delete;

    const char* save_name() const { return save_name_; }
    // Depth below ENTITY: its direct subclasses are at level 1.
    int level() const;
    const restore_def* parent() const { return parent_head_->owner; }
    restore_function make() const { return make_; }

  private:
    friend struct restore_registry_access;
    restore_subclasses* parent_head_;
    const char* save_name_;
    restore_function make_;
    restore_subclasses* own_head_;
    restore_def* next_sibling_ = nullptr;
};

// The root head: classes directly below ENTITY register here.
extern restore_subclasses ENTITY_subclasses;
// The heads of the kernel's classes, for classes that derive from them.
extern restore_subclasses ATTRIB_subclasses, BODY_subclasses, LUMP_subclasses, SHELL_subclasses,
    SUBSHELL_subclasses, FACE_subclasses, LOOP_subclasses, WIRE_subclasses, COEDGE_subclasses,
    EDGE_subclasses, VERTEX_subclasses, TEDGE_subclasses, TCOEDGE_subclasses, TVERTEX_subclasses,
    SURFACE_subclasses, CURVE_subclasses, PCURVE_subclasses, APOINT_subclasses;

// The deepest registered class along a record's chain of (name, level) pairs
// given from the leaf up; `unmatched` receives how many leading pairs had no
// registration. Among duplicate names at one place the first registered
// wins. Null when not even the root pair is registered.
const restore_def* find_restore_def(const std::vector<std::pair<std::string, int>>& chain,
                                    int& unmatched);
