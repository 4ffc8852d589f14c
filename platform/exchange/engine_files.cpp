/*
 * Reads STEP, IGES and BREP files into Open CASCADE shapes and writes such shapes to the same
 * formats. Both entry points mute the engine's output, enter engine_guard and switch on the format
 * to one function per format. STEP and IGES reading meet again in transfer_roots, which translates
 * root by root and fills in the report; BREP files hold shapes directly and need no such step.
 * Failures are raised as exchange errors that carry the path and tell translation trouble from
 * file trouble.
 */
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <XSControl_Reader.hxx>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/exchange/internal/engine_files_impl.hpp"
#include "platform/exchange/internal/engine_output_impl.hpp"
#include "platform/exchange/internal/raw_transfer_impl.hpp"

namespace exchange_internal {

namespace {

// Finds the plain causes before the engine sees the path, so that the message can name them and a
// later engine failure can be put down to the file's content.
void require_readable_file(const std::string& path) {
    // With an error code the queries do not throw; a path that cannot be examined, say for want of
    // permission on its directory, counts as missing.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path, "no such file");
    }
    if (std::filesystem::is_directory(path, ec)) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path, "is a directory");
    }
    // Opening tests the read permission. The directory test has to come earlier, since on Linux a
    // directory may open as a stream without an error.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path, "cannot be opened");
    }
}

// Translates every root of a STEP or IGES reader, as the file gives it when
// asked (see raw_transfer_impl.hpp); a root that gives nothing is reported as skipped,
// and the translation's own messages are kept in the report.
TopoDS_Shape transfer_roots(XSControl_Reader& reader, const std::string& path,
                            const char* format_name, exchange_read_report& report) {
    const Standard_Integer roots = reader.NbRootsForTransfer();
    // A file can be well formed and still hold nothing to translate.
    if (roots == 0) {
        exchange_raise(exchange_error::TRANSLATION_FAILED, path,
                       std::string("the ") + format_name + " file holds no shape");
    }
    {
        // The scope is optional so that it exists only when the file is wanted as given. It lasts
        // to the closing brace and so covers the translation of every root.
        std::optional<raw_transfer_scope> as_given;
        if (read_as_given()) {
            as_given.emplace();
        }
        report.mended_by_engine = !as_given.has_value();
        // Roots are numbered from 1. If the second of three fails, the report says "root 2 of 3"
        // and the third is still tried.
        for (Standard_Integer i = 1; i <= roots; ++i) {
            if (!reader.TransferOneRoot(i)) {
                report.skipped.push_back("root " + std::to_string(i) + " of " +
                                         std::to_string(roots) + ": the " + format_name +
                                         " entity could not be translated");
            }
        }
    }
    // Gathered before the test below, so the report has the engine's messages even when the read
    // is about to fail.
    report.engine_messages = translation_messages(reader);
    // Without this test a file whose roots all failed would come back as a null shape.
    if (reader.NbShapes() == 0) {
        exchange_raise(exchange_error::TRANSLATION_FAILED, path,
                       std::string("no ") + format_name + " root could be translated");
    }
    // A single result comes back as itself, several as one compound.
    return reader.OneShape();
}

TopoDS_Shape read_step(const std::string& path, exchange_read_report& report) {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path,
                       "not a readable STEP file (syntax or structure error)");
    }
    return transfer_roots(reader, path, "STEP", report);
}

TopoDS_Shape read_iges(const std::string& path, exchange_read_report& report) {
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path,
                       "not a readable IGES file (syntax or structure error)");
    }
    return transfer_roots(reader, path, "IGES", report);
}

TopoDS_Shape read_brep(const std::string& path) {
    TopoDS_Shape shape;
    BRep_Builder builder;
    // The null test catches a read that reports success but yields no shape.
    if (!BRepTools::Read(shape, path.c_str(), builder) || shape.IsNull()) {
        exchange_raise(exchange_error::FILE_NOT_READABLE, path,
                       "not a readable BREP file (syntax or structure error)");
    }
    return shape;
}

void write_step(const TopoDS_Shape& shape, const std::string& path) {
    STEPControl_Writer writer;
    // The writer is made first because its construction sets up the engine's STEP parameters, this
    // one among them. The value is global to the process, so it is set again for each write.
    Interface_Static::SetCVal("write.step.unit", "MM");
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) {
        exchange_raise(exchange_error::TRANSLATION_FAILED, path,
                       "the model could not be translated to STEP");
    }
    if (writer.Write(path.c_str()) != IFSelect_RetDone) {
        exchange_raise(exchange_error::FILE_NOT_WRITABLE, path, "the STEP file was not written");
    }
}

// Faces, edges and vertices as they are (the file's B-rep entities, solids
// as manifold solid objects), lengths in millimetres.
void write_iges(const TopoDS_Shape& shape, const std::string& path) {
    // The 1 selects the B-rep mode; 0 would write the faces as separate trimmed surfaces.
    IGESControl_Writer writer("MM", 1);
    if (!writer.AddShape(shape)) {
        exchange_raise(exchange_error::TRANSLATION_FAILED, path,
                       "the model could not be translated to IGES");
    }
    // Completes the IGES model, so it has to follow the last shape added.
    writer.ComputeModel();
    if (!writer.Write(path.c_str())) {
        exchange_raise(exchange_error::FILE_NOT_WRITABLE, path, "the IGES file was not written");
    }
}

void write_brep(const TopoDS_Shape& shape, const std::string& path) {
    if (!BRepTools::Write(shape, path.c_str())) {
        exchange_raise(exchange_error::FILE_NOT_WRITABLE, path, "the BREP file was not written");
    }
}

}  // namespace

TopoDS_Shape read_engine_shape(const std::string& path, exchange_format format,
                               exchange_read_report& report) {
    require_readable_file(path);
    // It needs a name: an unnamed temporary would end at once and the engine would be heard again.
    const engine_output_muted quiet;
    return engine_guard(path, "reading", [&] {
        switch (format) {
            case exchange_format::step:
                return read_step(path, report);
            case exchange_format::iges:
                return read_iges(path, report);
            case exchange_format::brep:
                return read_brep(path);
            // Model files have a reader of their own, so this case falls out of the switch to the
            // error below.
            case exchange_format::model:
                break;
        }
        exchange_raise(exchange_error::UNKNOWN_FORMAT, path, "not an exchange format");
    });
}

void write_engine_shape(const TopoDS_Shape& shape, const std::string& path,
                        exchange_format format) {
    const engine_output_muted quiet;
    engine_guard(path, "writing", [&] {
        switch (format) {
            case exchange_format::step:
                write_step(shape, path);
                return;
            case exchange_format::brep:
                write_brep(shape, path);
                return;
            case exchange_format::iges:
                write_iges(shape, path);
                return;
            case exchange_format::model:
                break;
        }
        // The shape is left unwritten and no file is opened for a format without a writer here.
        exchange_raise(exchange_error::FORMAT_NOT_WRITABLE, path,
                       std::string(exchange_format_name(format)) + " files are read only");
    });
}

}  // namespace exchange_internal
