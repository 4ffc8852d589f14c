#pragma once
// How an operation of the sibling libraries (topology utilities,
// data-exchange repair, boolean) answers when its work is not built yet.
//
// Every operation either does its job or says that it did not. One whose
// work is not built checks its arguments as the real one would (a null or
// lost entity still fails), changes nothing, and answers a successful
// outcome carrying an operation_not_performed record:
//   - successful, because the stitch adopts several of these outcomes as its
//     own (a failure would roll the whole stitch back) and must go on
//     without the step;
//   - with the record, so that a caller, and the report a user reads, can
//     tell "nothing needed doing" (a plain success) from "not done"
//     (is_not_performed).
// Its counts grow by 0, like those of a real operation that found nothing.
// The one such operation whose answer is a list (optimize_precision_datax)
// hands the same outcome out through an optional last argument.

#include <string>

#include "platform/base/errors.hpp"

class ENTITY;

class operation_not_performed : public error_info {
  public:
    operation_not_performed(std::string operation, std::string reason);
    // The operation's name and why its work was not done.
    const std::string& operation() const { return operation_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string operation_;
    std::string reason_;
};

// A successful outcome saying that `operation` did nothing, for `reason`.
outcome not_performed(const char* operation, const char* reason);
// Whether the outcome says that its operation was not performed.
bool is_not_performed(const outcome& result);

// The whole answer of an operation not built yet on one entity: a failed
// outcome (NULL_ENTITY, LOST_ENTITY) for an unusable entity, else
// not_performed(operation, reason). Nothing changes either way.
outcome entity_not_performed(const ENTITY* entity, const char* operation, const char* reason);
