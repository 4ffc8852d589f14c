#include "platform/kernel/model_io.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/kernel/attrib.hpp"
#include "platform/kernel/bulletin_board.hpp"
#include "platform/kernel/save_restore.hpp"

namespace {

constexpr const char* format_magic = "VZM";
constexpr int format_version = 1;

// The closure of the roots in gathering order, and the savable part of it.
ENTITY_LIST gather_savable(const ENTITY_LIST& roots) {
    ENTITY_LIST closure;
    closure.add(roots);
    for (int i = 0; i < closure.count(); ++i) {
        if (const ENTITY* e = closure[i]) {
            e->copy_scan(closure, SCAN_SAVE);
        }
    }
    ENTITY_LIST savable;
    for (int i = 0; i < closure.count(); ++i) {
        ENTITY* e = closure[i];
        if (e != nullptr && e->savable() != 0) {
            savable.add(e);
        }
    }
    return savable;
}

// Reads the framing of a save: header, root list, records, end mark.
class save_text_reader {
  public:
    explicit save_text_reader(std::string_view text) : text_(text) {}

    [[noreturn]] void fail(const std::string& what) const {
        sys_error(kernel_save_error_code(kernel_save_error::BAD_FRAMING),
                  "model text, offset " + std::to_string(pos_) + ": " + what);
    }

    std::string_view word() {
        skip_blanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\n') {
            ++pos_;
        }
        if (start == pos_) {
            fail("unexpected end of data");
        }
        return text_.substr(start, pos_ - start);
    }

    std::int64_t number(std::int64_t low, std::int64_t high, const char* what) {
        const std::string_view w = word();
        std::int64_t value = 0;
        std::size_t used = 0;
        try {
            value = std::stoll(std::string(w), &used);
        } catch (const std::exception&) {
            fail(std::string("malformed ") + what);
        }
        if (used != w.size() || value < low || value > high) {
            fail(std::string(what) + " " + std::string(w) + " out of range");
        }
        return value;
    }

    void expect(std::string_view literal) {
        if (word() != literal) {
            fail("expected \"" + std::string(literal) + "\"");
        }
    }

    // The payload of a record framed as "<length> <payload>".
    std::string_view payload(std::int64_t length) {
        if (pos_ >= text_.size() || text_[pos_] != ' ') {
            fail("malformed record frame");
        }
        ++pos_;
        if (static_cast<std::size_t>(length) > text_.size() - pos_) {
            fail("record runs past the end of the data");
        }
        const std::string_view p = text_.substr(pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        if (pos_ >= text_.size() || text_[pos_] != '\n') {
            fail("record is not closed where its length says");
        }
        return p;
    }

    std::size_t remaining() const { return text_.size() - pos_; }

  private:
    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Sets the use count of every restored use-counted entity to the number of
// restored entities that refer to it. The saved counts are not trusted: a
// count may include uses by references that are not saved (an attribute
// remembering geometry), which would keep the geometry alive for ever, and a
// damaged count could let geometry go while a face still uses it. An
// attribute's link to its owner is not a use: the owner holds the attribute.
void recount_uses(const std::vector<ENTITY*>& restored) {
    for (ENTITY* e : restored) {
        if (e->is_use_counted() != 0) {
            e->set_use_count(0);
        }
    }
    for (ENTITY* e : restored) {
        ENTITY_LIST referred;
        e->copy_scan(referred, SCAN_RESTORE);
        const ENTITY* owner = is_ATTRIB(e) ? e->owner() : nullptr;
        for (int i = 0; i < referred.count(); ++i) {
            ENTITY* r = referred[i];
            if (r != e && r != owner && r->is_use_counted() != 0) {
                r->set_use_count(r->use_count() + 1);
            }
        }
    }
}

ENTITY* restore_record(std::string_view payload, int index, int version) {
    entity_reader in(payload, index, version);
    const auto chain = in.peek_id_chain();
    if (chain.empty()) {
        in.fail("record has no class name");
    }
    int unmatched = 0;
    const restore_def* def = find_restore_def(chain, unmatched);
    if (def == nullptr) {
        sys_error(
            kernel_save_error_code(kernel_save_error::UNKNOWN_CLASS),
            "record " + std::to_string(index) + ": unknown class \"" + chain.front().first + "\"");
    }
    in.skip_id_levels(unmatched);
    ENTITY* e = def->make()();
    e->restore_common(in);
    // What follows belongs to subclasses we do not know; it is skipped.
    return e;
}

}  // namespace

std::string save_entities(const ENTITY_LIST& roots) {
    const ENTITY_LIST saved = gather_savable(roots);
    entity_writer out(saved);
    std::string text;
    text += std::string(format_magic) + " " + std::to_string(format_version) + " " +
            std::to_string(out.save_version()) + " " + std::to_string(saved.count()) + "\n";
    text += "roots " + std::to_string(roots.iteration_count());
    roots.init();
    while (const ENTITY* r = roots.next()) {
        text += " " + std::to_string(saved.lookup(r));
    }
    text += "\n";
    for (int i = 0; i < saved.count(); ++i) {
        saved[i]->save_common(out);
        const std::string record = out.take_record();
        text += std::to_string(i) + " " + std::to_string(record.size()) + " " + record + "\n";
    }
    text += "end\n";
    return text;
}

ENTITY_LIST restore_entities(std::string_view text) {
    save_text_reader in(text);
    in.expect(format_magic);
    const auto format = in.number(1, format_version, "format version");
    (void)format;
    const int version = static_cast<int>(in.number(1, INT32_MAX, "save version"));
    // Every record takes at least a few bytes, which bounds an absurd count
    // before anything is allocated for it.
    const auto count = in.number(0, static_cast<std::int64_t>(in.remaining() / 4), "entity count");
    in.expect("roots");
    const auto root_count = in.number(0, count, "root count");
    std::vector<std::int64_t> root_indices;
    for (std::int64_t i = 0; i < root_count; ++i) {
        root_indices.push_back(in.number(-1, count - 1, "root index"));
    }

    scoped_restore_version restoring(version);
    std::vector<ENTITY*> restored;
    restored.reserve(static_cast<std::size_t>(count));
    ENTITY_LIST roots;
    // Everything made here is undone when the data turns out damaged.
    api_bb_save board(bb_type::trial);
    for (std::int64_t i = 0; i < count; ++i) {
        in.number(i, i, "record index");
        const auto length = in.number(0, static_cast<std::int64_t>(in.remaining()), "length");
        restored.push_back(restore_record(in.payload(length), static_cast<int>(i), version));
    }
    in.expect("end");
    const int n = static_cast<int>(restored.size());
    for (ENTITY* e : restored) {
        e->fix_pointers(restored.data(), n, SCAN_RESTORE);
    }
    recount_uses(restored);
    for (const std::int64_t r : root_indices) {
        roots.add(r < 0 ? nullptr : restored[static_cast<std::size_t>(r)]);
    }
    board.update_from_bb();
    return roots;
}

void save_entities_to_file(const ENTITY_LIST& roots, const std::string& path) {
    const std::string text = save_entities(roots);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        sys_error(kernel_save_error_code(kernel_save_error::FILE_ERROR), "cannot write " + path);
    }
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) {
        sys_error(kernel_save_error_code(kernel_save_error::FILE_ERROR), "cannot write " + path);
    }
}

ENTITY_LIST restore_entities_from_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        sys_error(kernel_save_error_code(kernel_save_error::FILE_ERROR), "cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return restore_entities(text.str());
}
