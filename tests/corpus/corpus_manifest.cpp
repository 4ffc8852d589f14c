/*
 * Finds the corpus folder, reads the manifest.csv of each set into rows keyed by the header's
 * column names, and filters or names those rows for tests. A folder or manifest that is not there
 * yields no rows and no error.
 */
#include "tests/corpus/corpus_manifest.hpp"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace corpus {

namespace {

std::vector<std::string> split_csv_line(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) {
        // std::getline leaves the carriage return of a CRLF line on the last cell, where it would
        // spoil a column name or value.
        if (!cell.empty() && cell.back() == '\r') {
            cell.pop_back();
        }
        cells.push_back(cell);
    }
    return cells;
}

void read_manifest(const std::string& dir, const std::string& set, std::vector<row>& rows) {
    std::ifstream in(dir + "/" + set + "/manifest.csv");
    std::string line;
    if (!std::getline(in, line)) {
        return;
    }
    const std::vector<std::string> header = split_csv_line(line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = split_csv_line(line);
        // Cells are matched to columns by position, so blank lines and lines whose cell count
        // differs from the header's are skipped.
        if (cells.size() != header.size()) {
            continue;
        }
        row r;
        r.set = set;
        for (size_t i = 0; i < header.size(); ++i) {
            r.columns[header[i]] = cells[i];
        }
        r.file = dir + "/" + set + "/" + r.columns["file"];
        rows.push_back(std::move(r));
    }
}

}  // namespace

int row::integer(const std::string& column) const {
    return std::stoi(columns.at(column));
}

double row::real(const std::string& column) const {
    return std::stod(columns.at(column));
}

std::string corpus_dir() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("VZ_CORPUS_DIR")) {
        return env;
    }
    std::error_code ec;
    // The root may be reached through links; the corpus lies beside the real
    // checkout.
    const fs::path root =
        fs::canonical(fs::path(VZ_PROJECT_ROOT) / "CMakeLists.txt", ec).parent_path();
    const fs::path dir = root / ".." / "shared" / "corpus";
    // The error_code overloads do not throw for a missing path, so an absent corpus gives an empty
    // string.
    return fs::is_directory(dir, ec) ? fs::canonical(dir, ec).string() : std::string();
}

std::vector<row> all_rows() {
    std::vector<row> rows;
    const std::string dir = corpus_dir();
    if (dir.empty()) {
        return rows;
    }
    for (const char* set : {"models", "loose", "defects"}) {
        read_manifest(dir, set, rows);
    }
    return rows;
}

std::vector<row> model_and_defect_rows(int most_faces) {
    std::vector<row> rows = all_rows();
    std::erase_if(rows, [&](const row& r) {
        // The set is tested first and the faces column is read only under a real limit, so the
        // default call also accepts rows without that column.
        return (r.set != "models" && r.set != "defects") ||
               (most_faces < std::numeric_limits<int>::max() && r.integer("faces") > most_faces);
    });
    return rows;
}

std::string test_name(const row& r) {
    std::string name = r.set + "_";
    for (const char c : r.columns.at("file")) {
        // The cast is needed because isalnum is undefined for negative char values. A file a-1.x
        // of the models set becomes models_a_1_x.
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

}  // namespace corpus
