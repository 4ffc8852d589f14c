/*
 * Keeps the rich errors and the reported entities as two separate records: adding to one does not
 * touch the other, and clear empties both but leaves the error stream set.
 */
#include "platform/kernel/rich_errors.hpp"

TRV_RICH_ERROR::~TRV_RICH_ERROR() = default;
TRV_RICH_ERROR_ENTITY::~TRV_RICH_ERROR_ENTITY() = default;

RICH_ERROR_LIST::~RICH_ERROR_LIST() = default;

bool RICH_ERROR_LIST::is_reported(const ENTITY* entity) const {
    return entity != nullptr && reported_.lookup(entity) >= 0;
}

void RICH_ERROR_LIST::add_reported(ENTITY* entity) {
    if (entity != nullptr) {
        reported_.add(entity);
    }
}

void RICH_ERROR_LIST::add_error(TRV_RICH_ERROR* error) {
    if (error != nullptr) {
        errors_.emplace_back(error);
    }
}

TRV_RICH_ERROR* RICH_ERROR_LIST::get_nth_error(int n) const {
    if (n < 0 || n >= num_errors()) {
        return nullptr;
    }
    return errors_[static_cast<std::size_t>(n)].get();
}

void RICH_ERROR_LIST::clear() {
    // Destroys the errors, so pointers from get_nth_error dangle afterwards.
    errors_.clear();
    reported_.clear();
}
