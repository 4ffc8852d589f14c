// A damaged file never crashes or hangs the reader: it gives bodies or an
// error that names the file. The files are made here from small models,
// damaged the ways users' files are (flipped bytes, truncation, a repeated
// block, changed digits) from a fixed seed.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/exchange_errors.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "tests/corpus/corpus_manifest.hpp"
#include "tests/platform/exchange/engine_fixtures.hpp"
#include "tests/support/temp_path.hpp"

namespace {

using namespace exchange_test;

enum class damage { flipped_bytes, truncated, repeated_block, changed_digits };
constexpr std::array damage_names{"flipped_bytes", "truncated", "repeated_block", "changed_digits"};

// A number in [0, n) drawn from the generator itself, whose sequence the
// standard fixes (its distributions it does not).
std::size_t below(std::mt19937& random, std::size_t n) {
    return n == 0 ? 0 : random() % n;
}

std::string damaged(std::string text, damage kind, std::mt19937& random) {
    switch (kind) {
        case damage::flipped_bytes:
            for (std::size_t i = 0, n = 1 + below(random, 8); i < n; ++i) {
                text[below(random, text.size())] ^= static_cast<char>(1 << below(random, 8));
            }
            break;
        case damage::truncated:
            text.resize(below(random, text.size()));
            break;
        case damage::repeated_block: {
            const std::size_t from = below(random, text.size());
            const std::size_t length =
                1 + below(random, std::min<std::size_t>(512, text.size() - from));
            text.insert(below(random, text.size()), text.substr(from, length));
            break;
        }
        case damage::changed_digits: {
            std::vector<std::size_t> digits;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] >= '0' && text[i] <= '9') {
                    digits.push_back(i);
                }
            }
            // From the last one back, so that a lengthened number does not
            // move the places still to change.
            std::vector<std::size_t> chosen;
            for (std::size_t i = 0, n = 1 + below(random, 5); i < n && !digits.empty(); ++i) {
                chosen.push_back(digits[below(random, digits.size())]);
            }
            std::sort(chosen.rbegin(), chosen.rend());
            for (const std::size_t at : chosen) {
                // Now and then a count made huge.
                text.replace(at, 1,
                             below(random, 4) == 0
                                 ? "9999999"
                                 : std::string(1, static_cast<char>('0' + below(random, 10))));
            }
            break;
        }
    }
    return text;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The corpus file, or empty without the corpus.
std::string corpus_file(const char* relative) {
    const std::string dir = corpus::corpus_dir();
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::path(dir) / relative;
    return !dir.empty() && std::filesystem::exists(file, ec) ? file.string() : std::string();
}

// The IGES writer is ours: the box read and written back.
std::string iges_box_file() {
    read_result box(box_file("damage_seed_box.brep"));
    const std::string path = test_support::temp_path("seed_box.igs");
    write_bodies(box.bodies, path);
    return path;
}

struct seed_model {
    const char* name;
    // The file's path; empty when it is a corpus file and there is no corpus.
    std::function<std::string()> path;
};

const seed_model seed_models[] = {
    {"box_brep", [] { return box_file("damage_seed_box.brep"); }},
    {"sphere_brep", [] { return sphere_file("damage_seed_sphere.brep"); }},
    {"box_step", [] { return box_file("damage_seed_box.step"); }},
    {"sphere_step", [] { return sphere_file("damage_seed_sphere.step"); }},
    {"box_iges", iges_box_file},
    {"corpus_brep", [] { return corpus_file("defects/illCylNotched.brep"); }},
    {"corpus_step", [] { return corpus_file("models/splinecage.stp"); }},
    {"corpus_iges", [] { return corpus_file("models/cube1000.igs"); }},
};
constexpr int seed_count = static_cast<int>(std::size(seed_models));
constexpr int damaged_file_count = 6 * seed_count;

const seed_model& seed_of(int index) {
    return seed_models[index % seed_count];
}
damage damage_of(int index) {
    return static_cast<damage>((index / seed_count) % 4);
}

class DamagedFile : public testing::TestWithParam<int> {};

TEST_P(DamagedFile, ReadsOrGivesAnErrorNamingTheFile) {
    const int index = GetParam();
    const std::string seed = seed_of(index).path();
    if (seed.empty()) {
        GTEST_SKIP() << "no corpus";
    }
    // Each case damages with its own stream, so that one case can be run
    // alone and give the same file.
    std::mt19937 random(14u + static_cast<unsigned>(index));
    const std::string path = test_support::temp_path(
        "damaged_" + std::to_string(index) + std::filesystem::path(seed).extension().string());
    std::ofstream(path, std::ios::binary) << damaged(file_text(seed), damage_of(index), random);
    // The small models read in milliseconds; a read that loops is stopped
    // soon.
    const option_saver short_limit(*find_option("exchange_read_time_limit"), 3.0);
    try {
        const ENTITY_LIST bodies = read_bodies(path);
        for (int i = 0; i < bodies.count(); ++i) {
            EXPECT_TRUE(is_BODY(bodies[i]));
            delete_entity(bodies[i]);
        }
    } catch (const obri_exception& e) {
        EXPECT_FALSE(is_interrupt_error(e.error_number()));
        const std::string message = e.info() ? e.info()->message() : "";
        EXPECT_EQ(message.rfind(path, 0), 0u) << message;
        EXPECT_GT(message.size(), path.size() + 2) << "no reason given";
        // The engine's reader may fail hard on a damaged file; our conversion
        // of what it read, and our save of the bodies, must not (under the
        // sanitizers a memory error of ours ends the reading child the same
        // way).
        if (message.find("failed hard") != std::string::npos) {
            EXPECT_NE(message.find("failed hard while reading the"), std::string::npos) << message;
        }
    }
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Exchange, DamagedFile, testing::Range(0, damaged_file_count),
                         [](const testing::TestParamInfo<int>& c) {
                             return std::to_string(c.param) + "_" + seed_of(c.param).name + "_" +
                                    damage_names[static_cast<int>(damage_of(c.param))];
                         });

}  // namespace
