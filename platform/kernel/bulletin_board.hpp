#pragma once
// The bulletin board: the record of the changes made within one frame, so
// that a failed frame leaves the model exactly as it found it.
//
// One board per frame; the open boards of a thread form a chain from the
// innermost to the outermost. Within a board every entity has
// at most one bulletin: created, changed (with a backup copy of its state at
// the board's opening, taken by its first backup()) and lost. A backup is one
// comparison with the entity's board stamp and one copy of the object, so its
// cost does not grow with the model. Roll-back walks the bulletins in reverse
// order with "restoring history" set: it exchanges the state of changed
// entities with their backups, takes created ones out and brings lost ones
// back. A nested board that succeeds merges its bulletins into its parent, so
// that a failure of the enclosing frame still undoes them; the outermost
// board, on success, frees the backups and the lost entities. Both are linear
// in what changed.
//
// What roll-back does not restore: lists and pointers the caller holds
// outside the model (an ENTITY_LIST of results, an ENTITY*& argument).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/containers.hpp"
#include "platform/base/function_ref.hpp"
#include "platform/kernel/entity.hpp"

class bb_change_record;

// Board types: an API frame and the trial frame (2) keep their changes on
// success and undo them on failure; types 1 and 4 undo them at close,
// whatever the outcome.
enum class bb_type : int {
    none = -1,  // a frame without a board: nothing is recorded or undone
    api = 0,
    undo_always = 1,
    trial = 2,
    undo_always_4 = 4,
};

class bulletin_board {
  public:
    explicit bulletin_board(bb_type type);
    ~bulletin_board();
    bulletin_board(const bulletin_board&) = delete;
    bulletin_board& operator=(const bulletin_board&) = delete;

    bb_type type() const { return type_; }
    // The enclosing board, or null for the outermost one.
    const bulletin_board* parent() const { return parent_; }
    // Bulletins recorded so far.
    int size() const { return static_cast<int>(bulletins_.size()); }

    // -------- the kernel's hooks, called by ENTITY --------
    static void note_creation(ENTITY* entity);
    static void note_backup(ENTITY* entity);
    // Answers whether a board keeps the lost entity until it is discarded.
    static bool note_loss(ENTITY* entity);
    // Drops the entity's bulletins from every open board: for an entity
    // whose memory goes outside the kernel's control (a throwing
    // constructor), or that leaves the model's history (HISTORY_STREAM).
    static void forget(ENTITY* entity);

  private:
    friend class api_bb_save;
    friend class bb_change_record;
    struct bulletin {
        ENTITY* entity;
        ENTITY* backup;
        std::uint64_t previous_serial;
        std::uint32_t previous_index;
        bool created;
        bool lost;
    };

    void open();
    void close();
    void roll_back();
    void commit();
    void merge_into(bulletin_board& parent);
    void discard_outermost();
    // Copies into the record what a roll-back of this board would need.
    void keep_changes(bb_change_record& record) const;
    static void undo_changes(const bb_change_record& record);
    static std::string state_of(const ENTITY* entity);
    bulletin& add_bulletin(ENTITY* entity, ENTITY* backup, bool created);
    static bulletin_board* current();

    bb_type type_;
    std::uint64_t serial_;
    bulletin_board* parent_ = nullptr;
    bool open_ = false;
    qstd::qor_vector<bulletin> bulletins_;
};

// The bulletin-board save over a frame: opens a board; update_from_bb()
// keeps the changes (types 1 and 4 undo them anyway), roll_back() undoes
// them. Closing without either, as while an error unwinds, rolls back.
class api_bb_save {
  public:
    explicit api_bb_save(bb_type type = bb_type::api);
    ~api_bb_save();
    api_bb_save(const api_bb_save&) = delete;
    api_bb_save& operator=(const api_bb_save&) = delete;

    void update_from_bb();
    void roll_back();
    bool closed() const { return closed_; }
    const bulletin_board& board() const { return board_; }

  private:
    bulletin_board board_;
    bool closed_ = false;
};

// The changes of one step, kept after its frame closed, so that a later step
// can take them back once what followed showed that the step did harm.
// undo() does what a roll-back of the step's own board would have done:
// every entity the step changed takes back the state the step found it in,
// and what the step made is taken out. It does so as changes of the boards
// open at the time, so that a failure there brings the step's result back;
// the record is left as it was and can be undone again.
//
// A step that lost an entity it had not made cannot be taken back: nothing
// keeps a lost entity once the outermost frame ends. Such a record answers
// undoable() false. Nor is a step taken back once an entity it changed or
// made has changed again or gone: its state from before would no longer
// fit the model around it. undo() then changes nothing and answers false.
class bb_change_record {
  public:
    bb_change_record() = default;
    ~bb_change_record();
    bb_change_record(const bb_change_record&) = delete;
    bb_change_record& operator=(const bb_change_record&) = delete;

    // Runs the step in a board of its own; when it returns, its changes
    // stay (with the enclosing board, which can still undo them) and are
    // added to this record. An error it raises undoes it and passes on.
    void record(QOR::function_ref<void()> step);
    bool undoable() const { return undoable_; }
    bool empty() const { return changes_.empty(); }
    // true when the step was taken back. The holder of the record (an
    // entity the step changed, which keeps the record in its state) may
    // have changed since: it is put back all the same, and its caller sets
    // again what it keeps.
    bool undo(const ENTITY* holder = nullptr) const;

  private:
    friend class bulletin_board;
    struct change {
        ENTITY* entity;
        // Answers null once the entity is lost or gone.
        std::unique_ptr<safe_entity_ptr> alive;
        // The state the step found the entity in; null for one it made.
        ENTITY* before;
        // The entity's record as the step left it.
        std::string after;
    };
    // Whether every entity is still as the step left it.
    bool current(const ENTITY* holder) const;
    std::vector<change> changes_;
    bool undoable_ = true;
};

// A separate owner of entities (the sheets a rich error keeps, for example):
// entities taken into it leave the bulletin board of the open frame, so that
// no roll-back of the model undoes them, and they live until the stream goes.
class HISTORY_STREAM {
  public:
    HISTORY_STREAM() = default;
    ~HISTORY_STREAM();
    HISTORY_STREAM(const HISTORY_STREAM&) = delete;
    HISTORY_STREAM& operator=(const HISTORY_STREAM&) = delete;

    // Takes over a top-level entity (a body) and everything it reaches.
    void take(ENTITY* entity);
    int count() const { return static_cast<int>(owned_.size()); }
    ENTITY* operator[](int i) const { return owned_[static_cast<size_t>(i)]; }

  private:
    qstd::qor_vector<ENTITY*> owned_;
};

// True while a roll-back restores states on the calling thread.
bool is_restoring_history();
// Boards open on the calling thread.
int bulletin_board_depth();
