/*
 * Silences cout, cerr and clog while the engine works, by swapping their buffers for one that
 * swallows everything; the engine's own stream printers are removed once per process. A depth
 * count under a mutex lets scopes nest and overlap between threads.
 */
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <iostream>
#include <mutex>
#include <streambuf>

#include "platform/exchange/internal/engine_output_impl.hpp"

namespace exchange_internal {

namespace {

// Reports every write as done, so that the muted streams do not fall into an error state that
// would outlast the muting.
class null_buffer : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The streams stay muted while any scope in any thread is alive.
struct muted_streams {
    std::mutex mutex;
    int depth = 0;
    null_buffer nowhere;
    std::streambuf* out = nullptr;
    std::streambuf* err = nullptr;
    std::streambuf* log = nullptr;
};

muted_streams& streams() {
    static muted_streams s;
    return s;
}

void remove_engine_printers() {
    static std::once_flag once;
    std::call_once(once, [] {
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    });
}

}  // namespace

engine_output_muted::engine_output_muted() {
    remove_engine_printers();
    muted_streams& s = streams();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Two nested scopes take the depth from 0 to 2. Only the first saves the buffers; a second
    // save would record the null buffer as the real one.
    if (s.depth++ == 0) {
        std::cout.flush();
        s.out = std::cout.rdbuf(&s.nowhere);
        s.err = std::cerr.rdbuf(&s.nowhere);
        s.log = std::clog.rdbuf(&s.nowhere);
    }
}

engine_output_muted::~engine_output_muted() {
    muted_streams& s = streams();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (--s.depth == 0) {
        std::cout.rdbuf(s.out);
        std::cerr.rdbuf(s.err);
        std::clog.rdbuf(s.log);
    }
}

}  // namespace exchange_internal
