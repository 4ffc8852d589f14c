#include "bench/heal/repeated_faces.hpp"

#include <signal.h>
#include <unistd.h>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "bench/heal/child_measure.hpp"

namespace bench_stitch {

TopoDS_Shape read_engine_shape(const std::string& path) {
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path.c_str(), builder) || shape.IsNull()) {
        throw std::runtime_error("cannot read " + path);
    }
    return shape;
}

namespace {

// The step between copies: the part's extent along x and half its largest
// extent again, so that copies stay apart by far more than any stitch
// tolerance.
double copy_spacing(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    box.Get(x0, y0, z0, x1, y1, z1);
    return (x1 - x0) + 0.5 * std::max({x1 - x0, y1 - y0, z1 - z0});
}

// One compound of loose faces: every face of every copy, each copy with
// geometry of its own (as a file of many parts would have).
void write_copies(const std::string& source, int copies, const std::string& path) {
    const TopoDS_Shape shape = read_engine_shape(source);
    const double spacing = copy_spacing(shape);
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (int i = 0; i < copies; ++i) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(spacing * i, 0.0, 0.0));
        BRepBuilderAPI_Transform copy(shape, move, Standard_True);
        for (TopExp_Explorer it(copy.Shape(), TopAbs_FACE); it.More(); it.Next()) {
            builder.Add(faces, it.Current());
        }
    }
    if (!BRepTools::Write(faces, path.c_str())) {
        throw std::runtime_error("cannot write " + path);
    }
}

constexpr const char* scratch_prefix = "vz_bench_stitch_";

// Scratch folders whose process has gone: a run stopped from outside (a
// time limit, an interrupt) never removes its copies, which are hundreds of
// megabytes at the largest size.
void remove_abandoned_scratch(const std::filesystem::path& temp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(scratch_prefix)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(scratch_prefix)));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            fs::remove_all(entry.path(), ec);
        }
    }
}

}  // namespace

repeated_faces_file::repeated_faces_file(const std::string& source, int copies) {
    if (copies <= 1) {
        path_ = source;
        return;
    }
    namespace fs = std::filesystem;
    remove_abandoned_scratch(fs::temp_directory_path());
    scratch_ = fs::temp_directory_path() /
               (scratch_prefix + std::to_string(::getpid()) + "_" + std::to_string(copies));
    fs::create_directories(scratch_);
    path_ =
        (scratch_ / (fs::path(source).stem().string() + "_x" + std::to_string(copies) + ".brep"))
            .string();
    struct written {
        bool done;
    };
    try {
        run_in_child<written>([&] {
            write_copies(source, copies, path_);
            return written{true};
        });
    } catch (...) {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        throw;
    }
}

repeated_faces_file::~repeated_faces_file() {
    if (!scratch_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
}

}  // namespace bench_stitch
