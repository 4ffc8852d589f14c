#pragma once
// The manifests of the shared corpus: one row per model, its columns by
// name. The corpus is found at ../shared/corpus from the project root (or at
// $VZ_CORPUS_DIR); without it there are no rows.

#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corpus {

struct row {
    std::string set;   // models, loose or defects
    std::string file;  // path of the model file
    std::map<std::string, std::string> columns;

    bool has(const std::string& column) const { return columns.count(column) != 0; }
    int integer(const std::string& column) const;
    double real(const std::string& column) const;
};

// Test output names the row by its file.
inline void PrintTo(const row& r, std::ostream* out) {
    *out << r.set << "/" << r.columns.at("file");
}

// The corpus folder, empty when there is none.
std::string corpus_dir();
// Every row of the three manifests, in manifest order.
std::vector<row> all_rows();
// The rows of the models and defects sets (the whole models, not their
// loose faces) that hold at most `most_faces` faces, in manifest order.
std::vector<row> model_and_defect_rows(int most_faces = std::numeric_limits<int>::max());
// A test name made of the file name's letters, digits and underscores.
std::string test_name(const row& r);

}  // namespace corpus
