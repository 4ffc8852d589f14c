#pragma once
// STEP and IGES transfers that build the file's own shapes.
//
// By default the engine's transfer ends with its shape processing (a
// sequence of shape fixing named by its resource files) and checks every
// pcurve, replacing one it finds poor by a projection with a raised
// tolerance; IGES curves and surfaces of continuity C0 are split into C1
// pieces. All of that is mending, which is the healer's job: within a
// raw_transfer_scope the engine's algorithm container is one whose shape
// processing hands the shape back unchanged and whose pcurve check keeps
// the file's pcurve, and IGES splitting is off. The engine's own settings
// come back when the scope ends, so that other users of the engine in the
// process (tests and benchmarks that measure against it) keep its defaults.
//
// What the translation itself does to make a shape at all (joining vertices
// at one point, projecting pcurves onto planes) cannot be switched off; it
// says so in its messages, which translation_messages reports.

#include <Standard_Handle.hxx>

#include <mutex>
#include <string>
#include <vector>

class XSAlgo_AlgoContainer;
class XSControl_Reader;

namespace exchange_internal {

// The option "exchange_read_as_given" (1 by default) asks for transfers in
// a raw_transfer_scope; 0 leaves the engine's shape processing on, so that
// the healer can be measured against the engine's own mending.
bool read_as_given();

class raw_transfer_scope {
  public:
    raw_transfer_scope();
    ~raw_transfer_scope();
    raw_transfer_scope(const raw_transfer_scope&) = delete;
    raw_transfer_scope& operator=(const raw_transfer_scope&) = delete;

  private:
    // The container and the settings are the engine's process-wide state:
    // one transfer at a time changes them.
    std::unique_lock<std::mutex> lock_;
    opencascade::handle<XSAlgo_AlgoContainer> previous_;
    int previous_iges_continuity_ = 0;
};

// The engine translation's warnings and failures for the reader's last
// transfers, one line per message with its count ("3 x ..."), in the
// order of the messages' text.
std::vector<std::string> translation_messages(const XSControl_Reader& reader);

}  // namespace exchange_internal
