#pragma once
// How the kernel's own classes save, restore, copy and fix up their fields.
//
// Each class lists its own fields once, in a member template
//
//     template <class V> void own_fields(V& v) {
//         v.link(next_, 1, FACE_TYPE);   // an entity pointer, with its kind
//         v.value(tolerance_);           // a double, int, bool or enum
//     }
//
// A field that a save version added is visited only when v.version() is at
// least that version (copies and fix-ups visit every field).
//
// Besides links and plain values, a visitor takes vectors, unit vectors,
// parameter positions and vectors, and counts (size). Geometry values are
// visited through their defining data (internal/geometry_fields.hpp): a
// visitor says whether it looks at values at all (visits_values: the
// scanner and the fixer do not) and whether it fills them (fills: the reader
// and the replayer). A filling visitor builds the value inside rebuild(), so
// that a record whose data makes no valid value raises the restore error
// instead of leaving a broken entity.
//
// ENTITY_DEFINE_PERSISTENCE derives the whole protocol from that list:
// save_common writes the class's name and level, lets the base write, then
// writes the fields; restore_common reads them back in the same order;
// copy_scan names the entities the fields refer to; copy_common copies the
// fields with pointers turned into indices of the copy list; fix_common turns
// indices back into pointers, checking the kind of each. One list for all
// five keeps them from drifting apart.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/errors.hpp"
#include "platform/base/interval.hpp"
#include "platform/base/vector_types.hpp"
#include "platform/base/versions.hpp"
#include "platform/kernel/attrib.hpp"
#include "platform/kernel/entity.hpp"
#include "platform/kernel/entity_list.hpp"
#include "platform/kernel/save_restore.hpp"

namespace persistence {

// A field value in transit between two visits (copying).
struct field_token {
    enum kind_t { integer, real, entity } kind;
    std::int64_t i = 0;
    double d = 0.0;
};

// While copying or restoring, a pointer field carries an index in its bits
// (-1 for null, so index 0 is the null pointer value); these conversions
// never dereference.
template <class T>
std::intptr_t raw_index(T* p) {
    return reinterpret_cast<std::intptr_t>(p);
}
template <class T>
T* index_pointer(std::intptr_t index) {
    return reinterpret_cast<T*>(index);
}

// The attribute chain skips attributes the visit leaves out (unsavable ones
// when saving, not deep-copyable ones when deep copying): the next one kept.
ATTRIB* first_kept_attribute(ATTRIB* from, bool forward, const ENTITY_LIST& kept);

class writer {
  public:
    writer(entity_writer& out, const ENTITY_LIST& saved) : out_(out), saved_(saved) {}
    template <class T>
    void link(T*& p, int = 0, int = 0) {
        out_.write_ptr(p);
    }
    template <class T>
    void attrib_link(T*& p, bool forward) {
        out_.write_ptr(first_kept_attribute(p, forward, saved_));
    }
    template <class T>
    void value(T& x) {
        if constexpr (std::is_floating_point_v<T>) {
            out_.write_double(x);
        } else if constexpr (std::is_same_v<T, bool>) {
            out_.write_logical(x);
        } else {
            out_.write_int(static_cast<std::int64_t>(x));
        }
    }
    void value(QOR::position& p) { out_.write_position(p); }
    void value(QOR::vector& d) { out_.write_vector(d); }
    void value(QOR::unit_vector& d) { out_.write_vector(d); }
    void value(QOR::par_pos& uv) {
        out_.write_double(uv.u());
        out_.write_double(uv.v());
    }
    void value(QOR::par_vec& d) {
        out_.write_double(d.du());
        out_.write_double(d.dv());
    }
    void value(QOR::interval& i) { out_.write_interval(i); }
    void size(std::size_t& n) { out_.write_int(static_cast<std::int64_t>(n)); }
    int version() const { return out_.save_version(); }
    static constexpr bool visits_values = true;
    static constexpr bool fills = false;

  private:
    entity_writer& out_;
    const ENTITY_LIST& saved_;
};

class reader {
  public:
    explicit reader(entity_reader& in) : in_(in) {}
    template <class T>
    void link(T*& p, int = 0, int = 0) {
        p = index_pointer<T>(raw_index(in_.read_ptr()));
    }
    template <class T>
    void attrib_link(T*& p, bool) {
        link(p);
    }
    template <class T>
    void value(T& x) {
        if constexpr (std::is_floating_point_v<T>) {
            x = static_cast<T>(in_.read_double());
        } else if constexpr (std::is_same_v<T, bool>) {
            x = in_.read_logical();
        } else if constexpr (std::is_enum_v<T>) {
            x = static_cast<T>(in_.read_int32());
        } else {
            x = static_cast<T>(in_.read_int());
        }
    }
    void value(QOR::position& p) { p = in_.read_position(); }
    void value(QOR::vector& d) { d = in_.read_vector(); }
    // Written from a unit vector: taken as it is, so that the bits survive.
    void value(QOR::unit_vector& d) {
        const QOR::vector raw = in_.read_vector();
        d = QOR::unit_vector::from_normalised(raw.x(), raw.y(), raw.z());
    }
    void value(QOR::par_pos& uv) {
        const double u = in_.read_double();
        uv = {u, in_.read_double()};
    }
    void value(QOR::par_vec& d) {
        const double du = in_.read_double();
        d = {du, in_.read_double()};
    }
    void value(QOR::interval& i) { i = in_.read_interval(); }
    void size(std::size_t& n) { n = in_.read_count(); }
    int version() const { return in_.restore_version(); }
    static constexpr bool visits_values = true;
    static constexpr bool fills = true;
    // Builds a value from data read; an error of the geometry becomes the
    // restore error naming the record.
    template <class Build>
    void rebuild(const char* what, Build&& build) {
        try {
            build();
        } catch (const obri_exception& e) {
            in_.fail(std::string(what) + " cannot be rebuilt: " + e.what());
        }
    }
    [[noreturn]] void refuse(const std::string& what) { in_.fail(what); }

  private:
    entity_reader& in_;
};

// Adds what the fields refer to.
class scanner {
  public:
    explicit scanner(ENTITY_LIST& list) : list_(list) {}
    template <class T>
    void link(T*& p, int = 0, int = 0) {
        list_.add(p);
    }
    template <class T>
    void attrib_link(T*& p, bool) {
        list_.add(p);
    }
    template <class T>
    void value(T&) {}
    void size(std::size_t&) {}
    int version() const { return bv::latest; }
    static constexpr bool visits_values = false;
    static constexpr bool fills = false;

  private:
    ENTITY_LIST& list_;
};

// Records the fields of the source of a copy, pointers as list indices.
class collector {
  public:
    explicit collector(const ENTITY_LIST& list) : list_(list) {}
    template <class T>
    void link(T*& p, int = 0, int = 0) {
        tokens.push_back({field_token::entity, p == nullptr ? -1 : list_.lookup(p), 0.0});
    }
    template <class T>
    void attrib_link(T*& p, bool forward) {
        ENTITY* kept = first_kept_attribute(p, forward, list_);
        tokens.push_back({field_token::entity, kept == nullptr ? -1 : list_.lookup(kept), 0.0});
    }
    template <class T>
    void value(T& x) {
        if constexpr (std::is_floating_point_v<T>) {
            tokens.push_back({field_token::real, 0, static_cast<double>(x)});
        } else {
            tokens.push_back({field_token::integer, static_cast<std::int64_t>(x), 0.0});
        }
    }
    void value(QOR::position& p) { reals({p.x(), p.y(), p.z()}); }
    void value(QOR::vector& d) { reals({d.x(), d.y(), d.z()}); }
    void value(QOR::unit_vector& d) { reals({d.x(), d.y(), d.z()}); }
    void value(QOR::par_pos& uv) { reals({uv.u(), uv.v()}); }
    void value(QOR::par_vec& d) { reals({d.du(), d.dv()}); }
    void value(QOR::interval& iv) { reals({iv.low(), iv.high()}); }
    void size(std::size_t& n) {
        tokens.push_back({field_token::integer, static_cast<std::int64_t>(n), 0.0});
    }
    int version() const { return bv::latest; }
    static constexpr bool visits_values = true;
    static constexpr bool fills = false;
    std::vector<field_token> tokens;

  private:
    void reals(std::initializer_list<double> values) {
        for (double x : values) {
            tokens.push_back({field_token::real, 0, x});
        }
    }
    const ENTITY_LIST& list_;
};

// Writes recorded fields into the copy.
class replayer {
  public:
    explicit replayer(const std::vector<field_token>& tokens) : tokens_(tokens) {}
    template <class T>
    void link(T*& p, int = 0, int = 0) {
        p = index_pointer<T>(static_cast<std::intptr_t>(tokens_[next_++].i));
    }
    template <class T>
    void attrib_link(T*& p, bool) {
        link(p);
    }
    template <class T>
    void value(T& x) {
        const field_token& t = tokens_[next_++];
        if constexpr (std::is_floating_point_v<T>) {
            x = static_cast<T>(t.d);
        } else if constexpr (std::is_same_v<T, bool>) {
            x = t.i != 0;
        } else {
            x = static_cast<T>(t.i);
        }
    }
    void value(QOR::position& p) {
        const double x = real();
        const double y = real();
        p = {x, y, real()};
    }
    void value(QOR::vector& d) {
        const double x = real();
        const double y = real();
        d = {x, y, real()};
    }
    void value(QOR::unit_vector& d) {
        const double x = real();
        const double y = real();
        d = QOR::unit_vector::from_normalised(x, y, real());
    }
    void value(QOR::par_pos& uv) {
        const double u = real();
        uv = {u, real()};
    }
    void value(QOR::par_vec& d) {
        const double du = real();
        d = {du, real()};
    }
    void value(QOR::interval& iv) {
        const double low = real();
        iv = {low, real()};
    }
    void size(std::size_t& n) { n = static_cast<std::size_t>(tokens_[next_++].i); }
    int version() const { return bv::latest; }
    static constexpr bool visits_values = true;
    static constexpr bool fills = true;
    // The source of a copy held a valid value, so its data builds one.
    template <class Build>
    void rebuild(const char*, Build&& build) {
        build();
    }
    [[noreturn]] void refuse(const std::string& what) {
        sys_error(kernel_save_error_code(kernel_save_error::BAD_DATA), "copy: " + what);
    }

  private:
    double real() { return tokens_[next_++].d; }
    const std::vector<field_token>& tokens_;
    std::size_t next_ = 0;
};

// Turns indices into pointers, checking each one's kind.
class fixer {
  public:
    fixer(ENTITY* array[], int count) : array_(array), count_(count) {}
    template <class T>
    void link(T*& p, int level = 0, int type = 0) {
        ENTITY* e = entity_from_index(array_, count_, raw_index(p), level, type);
        p = static_cast<T*>(e);
    }
    template <class T>
    void attrib_link(T*& p, bool) {
        link(p, 1, ATTRIB_TYPE);
    }
    template <class T>
    void value(T&) {}
    void size(std::size_t&) {}
    int version() const { return bv::latest; }
    static constexpr bool visits_values = false;
    static constexpr bool fills = false;

  private:
    ENTITY** array_;
    int count_;
};

}  // namespace persistence

// Defines it in the class's source file, after own_fields. The save name of a
// kernel class is its type name.
#define ENTITY_DEFINE_PERSISTENCE(CLASS, BASE, LEVEL)                                           \
    void CLASS::save_common(entity_writer& out) const {                                         \
        out.write_id_level(CLASS::type_name(), LEVEL);                                          \
        BASE::save_common(out);                                                                 \
        persistence::writer w(out, out.saved());                                                \
        const_cast<CLASS*>(this)->own_fields(w);                                                \
    }                                                                                           \
    void CLASS::restore_common(entity_reader& in) {                                             \
        in.read_id_level(CLASS::type_name(), LEVEL);                                            \
        BASE::restore_common(in);                                                               \
        persistence::reader r(in);                                                              \
        own_fields(r);                                                                          \
    }                                                                                           \
    void CLASS::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason) const {                          \
        BASE::copy_scan(list, reason);                                                          \
        persistence::scanner s(list);                                                           \
        const_cast<CLASS*>(this)->own_fields(s);                                                \
    }                                                                                           \
    ENTITY* CLASS::copy_data(ENTITY_LIST& list, pointer_map* map, int flags, SCAN_TYPE reason)  \
        const {                                                                                 \
        CLASS* copy = new (__FILE__, __LINE__) CLASS;                                           \
        copy->copy_common(list, this, map, flags, reason);                                      \
        return copy;                                                                            \
    }                                                                                           \
    void CLASS::copy_common(ENTITY_LIST& list, const ENTITY* from, pointer_map* map, int flags, \
                            SCAN_TYPE reason) {                                                 \
        BASE::copy_common(list, from, map, flags, reason);                                      \
        persistence::collector c(list);                                                         \
        const_cast<CLASS*>(static_cast<const CLASS*>(from))->own_fields(c);                     \
        persistence::replayer r(c.tokens);                                                      \
        own_fields(r);                                                                          \
    }                                                                                           \
    void CLASS::fix_common(ENTITY* array[], int count, SCAN_TYPE reason) {                      \
        BASE::fix_common(array, count, reason);                                                 \
        persistence::fixer f(array, count);                                                     \
        own_fields(f);                                                                          \
    }
