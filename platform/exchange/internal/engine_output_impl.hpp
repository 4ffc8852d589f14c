#pragma once
// Keeps the exchange engine's console output out of the program's streams.
//
// The engine reports through its messenger (translation statistics) and, in
// places, straight to the standard C++ streams (a damaged BREP file prints
// "Not a Curve table" on standard output), where it would mix with a
// program's own output, JSON among it. What matters reaches callers as
// report lines or errors instead. While a scope is alive, anywhere in the
// process, the standard C++ streams write nowhere; the program's own output
// is never written during engine work. The process's file descriptors are
// left alone.

namespace exchange_internal {

class engine_output_muted {
  public:
    engine_output_muted();
    ~engine_output_muted();
    engine_output_muted(const engine_output_muted&) = delete;
    engine_output_muted& operator=(const engine_output_muted&) = delete;
};

}  // namespace exchange_internal
