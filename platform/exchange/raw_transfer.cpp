/*
 * Lets a transfer keep shapes as the file gives them, and collects the messages it leaves. While a
 * raw_transfer_scope lives, the engine uses a container that changes nothing, and the IGES spline
 * continuity setting is 0. Both are global to the process, so the scope holds a mutex throughout
 * and restores the old values at its end. The option is separate: the scope does not consult it.
 */
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_Static.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>
#include <XSControl_Reader.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include "platform/base/options.hpp"
#include "platform/exchange/internal/counted_lines_impl.hpp"
#include "platform/exchange/internal/raw_transfer_impl.hpp"

namespace exchange_internal {

namespace {

constexpr const char* iges_continuity = "read.iges.bspline.continuity";

option_header read_as_given_option("exchange_read_as_given", 1);

class file_as_given_container : public XSAlgo_AlgoContainer {
  public:
    TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real, const Standard_Real,
                              const Standard_CString, const Standard_CString,
                              Handle(Standard_Transient) &, const Message_ProgressRange&,
                              const Standard_Boolean) const override {
        return shape;
    }

    // True without a look at the pcurve, so none is turned down here.
    Standard_Boolean CheckPCurve(const TopoDS_Edge&, const TopoDS_Face&, const Standard_Real,
                                 const Standard_Boolean) const override {
        return Standard_True;
    }
};

std::mutex& transfer_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// The lock comes before the old values are read; otherwise a second thread could save our
// container as the previous one. The mutex is not recursive, so scopes must not nest on one
// thread.
raw_transfer_scope::raw_transfer_scope() : lock_(transfer_mutex()) {
    // The engine makes its default container on first use; ours must not be
    // replaced by it afterwards.
    XSAlgo::Init();
    previous_ = XSAlgo::AlgoContainer();
    XSAlgo::SetAlgoContainer(new file_as_given_container);
    previous_iges_continuity_ = Interface_Static::IVal(iges_continuity);
    Interface_Static::SetIVal(iges_continuity, 0);
}

// The lock is a member, released only after this body has put both settings back.
raw_transfer_scope::~raw_transfer_scope() {
    Interface_Static::SetIVal(iges_continuity, previous_iges_continuity_);
    XSAlgo::SetAlgoContainer(previous_);
}

bool read_as_given() {
    return read_as_given_option.count() != 0;
}

std::vector<std::string> translation_messages(const XSControl_Reader& reader) {
    counted_lines messages;
    const Handle(XSControl_TransferReader) transfer = reader.WS()->TransferReader();
    if (transfer.IsNull() || transfer->TransientProcess().IsNull()) {
        return {};
    }
    // False asks for warnings as well as fails.
    Interface_CheckIterator checks = transfer->TransientProcess()->CheckList(Standard_False);
    for (checks.Start(); checks.More(); checks.Next()) {
        const Handle(Interface_Check)& check = checks.Value();
        // Checks number their messages from 1, hence the inclusive bound.
        for (Standard_Integer i = 1; i <= check->NbFails(); ++i) {
            messages.add(std::string("failed: ") + check->CFail(i));
        }
        for (Standard_Integer i = 1; i <= check->NbWarnings(); ++i) {
            messages.add(check->CWarning(i));
        }
    }
    return messages.lines();
}

}  // namespace exchange_internal
