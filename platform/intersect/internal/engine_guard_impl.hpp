#pragma once
// Runs geometry-engine code so that every engine failure becomes a kernel
// error of this layer. Kernel errors raised inside (the geometry layer's
// among them) pass through unchanged.

#include <Standard_Failure.hxx>

#include <new>
#include <utility>

#include "platform/intersect/intersect_errors.hpp"

template <class Work>
auto intersect_guarded(const char* where, Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const obri_exception&) {
        throw;
    } catch (const Standard_Failure& failure) {
        intersect_raise(intersect_error::ENGINE_FAILURE, where, failure.GetMessageString());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        intersect_raise(intersect_error::ENGINE_FAILURE, where, failure.what());
    }
}
