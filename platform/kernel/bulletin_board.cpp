/*
 * Entities report creation, backup and loss to the thread's innermost board, which records a
 * bulletin and stamps the entity with the board's serial and the bulletin's index. The bulletin
 * keeps the stamp it replaced, so an entity's bulletins in nested boards form a chain from the
 * inside out. api_bb_save opens a board and closes it once, either by commit, which hands the
 * bulletins to the parent or frees them, or by roll-back. bb_change_record copies a board's
 * bulletins before the commit, so that the step can be undone later.
 */
#include "platform/kernel/bulletin_board.hpp"

#include <algorithm>
#include <atomic>

#include "platform/kernel/internal/geometry_epoch.hpp"
#include "platform/kernel/model_dump.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace {

// The innermost open board of the thread (boards link to their parents) and
// the restoring flag: plain thread-locals, so that the check every backup
// makes needs no initialisation guard.
thread_local bulletin_board* innermost_board = nullptr;
thread_local bool restoring_history = false;

// Serials start at 1, which leaves 0 to mean an entity without a bulletin. Relaxed order is
// enough, because threads need distinct numbers and nothing else from the counter.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serial{1};
    return serial.fetch_add(1, std::memory_order_relaxed);
}

// Sets "restoring history" for a scope, also while an error unwinds.
class restoring_scope {
  public:
    restoring_scope() : previous_(restoring_history) { restoring_history = true; }
    ~restoring_scope() { restoring_history = previous_; }
    restoring_scope(const restoring_scope&) = delete;
    restoring_scope& operator=(const restoring_scope&) = delete;

  private:
    bool previous_;
};

}  // namespace

bool is_restoring_history() {
    return restoring_history;
}

int bulletin_board_depth() {
    int depth = 0;
    for (const bulletin_board* b = innermost_board; b != nullptr; b = b->parent()) {
        ++depth;
    }
    return depth;
}

bulletin_board::bulletin_board(bb_type type) : type_(type), serial_(next_serial()) {}

bulletin_board::~bulletin_board() {
    if (open_) {
        roll_back();
    }
}

bulletin_board* bulletin_board::current() {
    return innermost_board;
}

void bulletin_board::open() {
    parent_ = innermost_board;
    innermost_board = this;
    open_ = true;
}

bulletin_board::bulletin& bulletin_board::add_bulletin(ENTITY* entity, ENTITY* backup,
                                                       bool created) {
    // The entity's current stamp goes into the bulletin before it is overwritten; roll_back and
    // forget put it back from there.
    bulletins_.push_back(
        bulletin{entity, backup, entity->bb_serial_, entity->bb_index_, created, false});
    entity->bb_serial_ = serial_;
    entity->bb_index_ = static_cast<std::uint32_t>(bulletins_.size() - 1);
    return bulletins_.back();
}

void bulletin_board::note_creation(ENTITY* entity) {
    bulletin_board* board = current();
    if (board != nullptr && !restoring_history) {
        // A created entity gets no backup, and its new stamp keeps note_backup from copying it in
        // the same board.
        board->add_bulletin(entity, nullptr, true);
    }
}

void bulletin_board::note_backup(ENTITY* entity) {
    bulletin_board* board = current();
    // A matching stamp means this board already holds the entity's state, or saw it created, so
    // only the first backup in a board pays for a copy.
    if (board == nullptr || entity->bb_serial_ == board->serial_ || restoring_history) {
        return;
    }
    ENTITY* copy = entity->make_copy();
    board->add_bulletin(entity, copy, false);
}

bool bulletin_board::note_loss(ENTITY* entity) {
    bulletin_board* board = current();
    if (board == nullptr) {
        return false;
    }
    // The index used below is valid only in the board the stamp names, so an entity last noted by
    // an outer board, or by none, is backed up here first.
    if (entity->bb_serial_ != board->serial_) {
        note_backup(entity);
    }
    board->bulletins_[entity->bb_index_].lost = true;
    return true;
}

void bulletin_board::forget(ENTITY* entity) {
    // Drop the entity's bulletin in every board that holds one, walking the
    // chain of stamps from the innermost board outwards.
    while (entity->bb_serial_ != 0) {
        bulletin_board* holder = innermost_board;
        while (holder != nullptr && holder->serial_ != entity->bb_serial_) {
            holder = holder->parent_;
        }
        if (holder == nullptr || entity->bb_index_ >= holder->bulletins_.size()) {
            break;
        }
        bulletin& b = holder->bulletins_[entity->bb_index_];
        if (b.entity != entity) {
            break;
        }
        destroy_entity(b.backup);
        // The bulletin is emptied, not erased, because the stamps of other entities hold indices
        // into this vector; the later walks skip a null entity.
        b.entity = nullptr;
        b.backup = nullptr;
        entity->bb_serial_ = b.previous_serial;
        entity->bb_index_ = b.previous_index;
    }
    entity->bb_serial_ = 0;
    entity->bb_index_ = 0;
}

void bulletin_board::close() {
    open_ = false;
    // Frames close in reverse order of opening; a board closed out of turn
    // is still taken out of the chain.
    if (innermost_board == this) {
        innermost_board = parent_;
    } else {
        for (bulletin_board* b = innermost_board; b != nullptr; b = b->parent_) {
            if (b->parent_ == this) {
                b->parent_ = parent_;
                break;
            }
        }
    }
}

void bulletin_board::roll_back() {
    if (!open_) {
        return;
    }
    close();
    // A roll-back that puts geometry values back in place changes what the
    // keys of remembered boxes do not show. One that restores topology
    // alone leaves every key telling the truth (a created geometry entity
    // it deletes moves the count as any deletion does), and the stitch
    // rolls back many trials that touch no geometry.
    const bool restores_geometry =
        std::any_of(bulletins_.begin(), bulletins_.end(), [](const bulletin& b) {
            return b.entity != nullptr && b.backup != nullptr && !b.created &&
                   kernel_internal::is_geometry_entity(b.entity);
        });
    if (restores_geometry) {
        kernel_internal::advance_geometry_epoch();
    }
    qstd::qor_vector<ENTITY*> created;
    {
        restoring_scope restoring;
        for (auto it = bulletins_.rbegin(); it != bulletins_.rend(); ++it) {
            bulletin& b = *it;
            ENTITY* e = b.entity;
            if (e == nullptr) {
                continue;
            }
            e->bb_serial_ = b.previous_serial;
            e->bb_index_ = b.previous_index;
            if (b.created) {
                // An entity that was also lost in this board skips the delisting and the notice,
                // and is just freed with the rest.
                if (!b.lost) {
                    e->delist();
                    e->roll_notify(bulletin_undo_creation, nullptr);
                }
                // Freed only after the walk, so the hooks called for the remaining bulletins run
                // while it is still in memory.
                created.push_back(e);
                continue;
            }
            if (b.backup != nullptr) {
                // The exchange leaves the undone state in the backup, which is why the hooks
                // receive the backup before it is destroyed.
                e->exchange_state(*b.backup);
                e->roll_exchange_external_data(b.backup);
                e->roll_notify(bulletin_undo_change, b.backup);
                destroy_entity(b.backup);
                b.backup = nullptr;
            }
            if (b.lost) {
                e->flags_ &= static_cast<std::uint8_t>(~ENTITY::flag_lost);
                e->enlist();
                e->roll_notify(bulletin_undo_deletion, nullptr);
            }
        }
    }
    bulletins_.clear();
    for (ENTITY* e : created) {
        destroy_entity(e);
    }
}

void bulletin_board::commit() {
    if (!open_) {
        return;
    }
    bulletin_board* parent = parent_;
    close();
    if (parent != nullptr) {
        merge_into(*parent);
    } else {
        discard_outermost();
    }
    bulletins_.clear();
}

void bulletin_board::merge_into(bulletin_board& parent) {
    for (bulletin& b : bulletins_) {
        ENTITY* e = b.entity;
        if (e == nullptr) {
            continue;
        }
        // Example: with parent serial 5 and this board 6, an entity stamped (5, 0) and changed
        // here has previous_serial 5. The parent's bulletin 0 then stays, with its older backup or
        // its created mark, and the newer backup is freed. Only a loss is carried over, and the
        // stamp returns to (5, 0).
        if (b.previous_serial == parent.serial_) {
            // The parent already holds the entity's state at its own opening.
            bulletin& held = parent.bulletins_[b.previous_index];
            destroy_entity(b.backup);
            held.lost = held.lost || b.lost;
            e->bb_serial_ = parent.serial_;
            e->bb_index_ = b.previous_index;
            continue;
        }
        // Ownership of the backup moves with the bulletin. Its previous stamp, from further out or
        // 0, is kept, and the entity's chain no longer passes through this board.
        parent.bulletins_.push_back(b);
        e->bb_serial_ = parent.serial_;
        e->bb_index_ = static_cast<std::uint32_t>(parent.bulletins_.size() - 1);
    }
}

void bulletin_board::discard_outermost() {
    qstd::qor_vector<ENTITY*> lost;
    for (bulletin& b : bulletins_) {
        if (b.entity == nullptr) {
            continue;
        }
        destroy_entity(b.backup);
        b.entity->bb_serial_ = 0;
        b.entity->bb_index_ = 0;
        if (b.lost) {
            lost.push_back(b.entity);
        }
    }
    for (ENTITY* e : lost) {
        destroy_entity(e);
    }
}

void bulletin_board::keep_changes(bb_change_record& record) const {
    // A copy a backup makes may back up another entity, which adds a
    // bulletin behind the ones taken here.
    const std::size_t count = bulletins_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const bulletin& b = bulletins_[i];
        if (b.entity == nullptr || (b.created && b.lost)) {
            continue;
        }
        if (b.lost) {
            record.undoable_ = false;
            continue;
        }
        // The state before is a fresh copy, since the commit destroys the board's own backup or
        // passes it on.
        record.changes_.push_back({b.entity, std::make_unique<safe_entity_ptr>(b.entity),
                                   b.created ? nullptr : b.backup->make_copy(),
                                   state_of(b.entity)});
    }
}

// Two states count as equal when their address-mode dumps are the same text, so the comparison
// covers what entity_record writes.
std::string bulletin_board::state_of(const ENTITY* entity) {
    ENTITY_LIST unused;
    model_dump_writer writer(model_dump_writer::mode::addresses, unused);
    writer.entity_record(entity);
    return writer.text();
}

void bulletin_board::undo_changes(const bb_change_record& record) {
    // The boards open now note every entity first, so that a failure there
    // brings back what the step left.
    qstd::qor_vector<ENTITY*> states;
    bool restores_geometry = false;
    for (const bb_change_record::change& c : record.changes_) {
        // This has to come before the restoring scope, because note_backup ignores calls inside
        // it.
        c.entity->backup();
        // The exchange below uses up a copy, so the record keeps its own state and can be undone
        // again. The null pushed for a made entity keeps states in step with changes_ by index.
        states.push_back(c.before == nullptr ? nullptr : c.before->make_copy());
        restores_geometry = restores_geometry ||
                            (c.before != nullptr && kernel_internal::is_geometry_entity(c.entity));
    }
    if (restores_geometry) {
        kernel_internal::advance_geometry_epoch();
    }
    qstd::qor_vector<ENTITY*> made;
    {
        restoring_scope restoring;
        for (std::size_t i = record.changes_.size(); i-- > 0;) {
            ENTITY* e = record.changes_[i].entity;
            ENTITY* state = states[i];
            if (record.changes_[i].before == nullptr) {
                e->delist();
                e->flags_ |= ENTITY::flag_lost;
                e->roll_notify(bulletin_undo_creation, nullptr);
                made.push_back(e);
                continue;
            }
            e->exchange_state(*state);
            e->roll_exchange_external_data(state);
            e->roll_notify(bulletin_undo_change, state);
            destroy_entity(state);
        }
    }
    for (ENTITY* e : made) {
        bulletin_board* board = current();
        if (board == nullptr) {
            destroy_entity(e);
        } else {
            // With a board open, the entity is kept and marked lost in the bulletin its stamp
            // names, so that the board decides its fate; without one nothing could bring it back,
            // and it is freed at once.
            board->bulletins_[e->bb_index_].lost = true;
        }
    }
}

// -------- bb_change_record --------

bb_change_record::~bb_change_record() {
    for (const change& c : changes_) {
        destroy_entity(c.before);
    }
}

void bb_change_record::record(QOR::function_ref<void()> step) {
    api_bb_save save(bb_type::trial);
    step();
    // The bulletins are read before update_from_bb, whose commit empties the board. If the step
    // throws, neither call runs, and the save's destructor rolls the board back.
    save.board().keep_changes(*this);
    save.update_from_bb();
}

bool bb_change_record::current(const ENTITY* holder) const {
    return std::all_of(changes_.begin(), changes_.end(), [holder](const change& c) {
        // The alive() test comes first because state_of reads the entity. The holder is excused
        // from the text comparison but not from being alive.
        return c.alive->alive() &&
               (c.entity == holder || bulletin_board::state_of(c.entity) == c.after);
    });
}

bool bb_change_record::undo(const ENTITY* holder) const {
    // Both checks run before anything changes. An empty record passes them and answers true.
    if (!undoable_ || !current(holder)) {
        return false;
    }
    bulletin_board::undo_changes(*this);
    return true;
}

// -------- api_bb_save --------

api_bb_save::api_bb_save(bb_type type) : board_(type) {
    board_.open();
}

api_bb_save::~api_bb_save() {
    if (!closed_) {
        roll_back();
    }
}

void api_bb_save::update_from_bb() {
    if (closed_) {
        return;
    }
    if (board_.type() == bb_type::undo_always || board_.type() == bb_type::undo_always_4) {
        roll_back();
        return;
    }
    closed_ = true;
    board_.commit();
}

void api_bb_save::roll_back() {
    if (closed_) {
        return;
    }
    closed_ = true;
    board_.roll_back();
}

// -------- HISTORY_STREAM --------

HISTORY_STREAM::~HISTORY_STREAM() {
    for (ENTITY* e : owned_) {
        delete_entity(e);
    }
}

void HISTORY_STREAM::take(ENTITY* entity) {
    if (entity == nullptr) {
        return;
    }
    ENTITY_LIST reached;
    reached.add(entity);
    model_dump_writer collector(model_dump_writer::mode::collect, reached);
    // count() is read on every pass because writing a record in collect mode appends the entities
    // it refers to, so the loop ends when the closure is complete.
    for (int i = 0; i < reached.count(); ++i) {
        collector.entity_record(reached[i]);
    }
    for (int i = 0; i < reached.count(); ++i) {
        bulletin_board::forget(reached[i]);
    }
    owned_.push_back(entity);
}
