#pragma once
// The bodies of one corpus file as platform/exchange reads them, deleted
// when the reading goes out of scope.

#include <string>

#include "platform/exchange/exchange.hpp"
#include "platform/kernel/topology_edit.hpp"

namespace corpus {

struct read_model {
    explicit read_model(const std::string& path) { bodies = read_bodies(path, &report); }
    ~read_model() {
        for (int i = 0; i < bodies.count(); ++i) {
            if (bodies[i] != nullptr) {
                delete_entity(bodies[i]);
            }
        }
    }
    read_model(const read_model&) = delete;
    read_model& operator=(const read_model&) = delete;

    ENTITY_LIST bodies;
    exchange_read_report report;
};

}  // namespace corpus
