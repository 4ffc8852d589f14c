#pragma once
// The one logical that most leaf healing classes save of their own, written
// and read only from the save version that added it.

#include "platform/kernel/save_restore.hpp"

inline constexpr int zm_saved_flag_version = 50000;

inline void zm_write_saved_flag(entity_writer& out, int flag) {
    if (out.save_version() >= zm_saved_flag_version) {
        out.write_logical(flag != 0, "F", "T");
    }
}

// 0 when the data is older than the flag.
inline int zm_read_saved_flag(entity_reader& in) {
    if (in.restore_version() < zm_saved_flag_version) {
        return 0;
    }
    return in.read_logical("F", "T") ? 1 : 0;
}
