// Starts and stops the healing component twice, as a host would, and checks
// the answers and the state left behind.
#include <cstdio>

#include "heal/veviruza/heal_thread_ctx/heal_thread_ctx.hpp"
#include "heal/veviruza/init/initheal.hpp"

int main() {
    int failures = 0;
    // A failed check is reported and counted but does not stop the run, so later checks still
    // execute and the exit code reflects them all.
    auto expect = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "start_stop_program: %s\n", what);
            ++failures;
        }
    };
    // The second cycle shows that a full stop leaves the component able to start again with a new
    // table.
    for (int cycle = 0; cycle < 2; ++cycle) {
        expect(initialize_healing() == 1, "initialize_healing did not answer 1");
        expect(heal_thread_ctx_exists(), "no thread context table after the start");
        expect(heal_context()->stitch_tolerance == -1.0, "a new context is not at its defaults");
        expect(terminate_healing() == 1, "terminate_healing did not answer 1");
        expect(!heal_thread_ctx_exists(), "the thread context table outlived the stop");
    }
    expect(api_initialize_healing().ok(), "api_initialize_healing failed");
    expect(api_terminate_healing().ok(), "api_terminate_healing failed");
    // The starts and stops above are balanced, so this one finds nothing to stop and must answer 0
    // rather than 1.
    expect(terminate_healing() == 0, "a stop without a start did not answer 0");
    if (failures == 0) {
        std::printf("healing component started and stopped\n");
    }
    return failures == 0 ? 0 : 1;
}
