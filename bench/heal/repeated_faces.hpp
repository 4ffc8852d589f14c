#pragma once
// Larger stitch inputs made from one file of loose faces: the file's faces
// repeated side by side, each copy moved along x by more than the part's
// extent, so that no two copies touch and each stitches exactly as the
// original does. The copies are written as one BREP file of loose faces in
// a scratch folder of their own, which goes when the object goes; both the
// stitch and its peer then read the very same faces from it.

#include <TopoDS_Shape.hxx>

#include <filesystem>
#include <string>

namespace bench_stitch {

// The exchange engine's own reading of a BREP file, for the peer; throws
// std::runtime_error when it fails.
TopoDS_Shape read_engine_shape(const std::string& path);

class repeated_faces_file {
  public:
    // `copies` of the faces of `source`; with one copy the source itself is
    // used. The writing runs in a child process, so that this process keeps
    // none of the memory it took. Throws std::runtime_error when the source
    // cannot be read or the copies not written.
    repeated_faces_file(const std::string& source, int copies);
    ~repeated_faces_file();
    repeated_faces_file(const repeated_faces_file&) = delete;
    repeated_faces_file& operator=(const repeated_faces_file&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::filesystem::path scratch_;
    std::string path_;
};

}  // namespace bench_stitch
