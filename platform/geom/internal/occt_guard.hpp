#pragma once
// Runs geometry-engine code so that every engine failure becomes a kernel
// error of this layer. Kernel errors raised inside pass through unchanged.

#include <Standard_Failure.hxx>

#include <new>
#include <utility>

#include "platform/geom/geom_errors.hpp"

template <class Work>
auto occt_guarded(int error_position, const char* where, Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const obri_exception&) {
        throw;
    } catch (const Standard_Failure& failure) {
        geom_raise(error_position, where, failure.GetMessageString());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        geom_raise(error_position, where, failure.what());
    }
}
