/*
 * Runs a file read either in the calling process or in a forked child, and turns a child's crash,
 * hang or interruption into an exchange error. In the child, the read's steps, report, saved
 * bodies or error go down a pipe as tagged frames. The caller collects these bytes until the child
 * closes the pipe, the deadline passes or an interrupt is seen, then parses them. A stop or a
 * timeout is raised first, then an answer without its closing frame, then an error the child sent.
 * Bodies are restored and the report filled in when none of these apply.
 */
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange_errors.hpp"
#include "platform/exchange/internal/child_process_impl.hpp"
#include "platform/exchange/internal/guarded_read_impl.hpp"
#include "platform/kernel/api_frame.hpp"
#include "platform/kernel/model_io.hpp"

namespace exchange_internal {

namespace {

// Code built with the address sanitizer runs several times slower, and the
// deadline is there to stop a reader that hangs, not a sound read that is
// slow only because of how it was built.
#if defined(__SANITIZE_ADDRESS__)
constexpr double build_slowdown = 10.0;
#else
constexpr double build_slowdown = 1.0;
#endif

// A generous margin over the engine's reading speed (a few megabytes a
// second for STEP, more for BREP), also on a loaded machine; the fixed part
// covers starting up and small files.
option_header read_in_child_option("exchange_read_in_child", 1);
// Seconds. A value of 0 or less switches the deadline off altogether, whatever the per-megabyte
// option says.
option_header read_time_limit_option("exchange_read_time_limit", 20.0 * build_slowdown);
// Seconds for each million bytes of the file, added to the fixed part.
option_header read_time_per_mb_option("exchange_read_time_per_mb", 10.0 * build_slowdown);

// -------- the child's answer --------
//
// A sequence of frames, each a tag byte, the payload's length (8 bytes, in
// this machine's order: both ends are one program) and the payload. The
// answer is whole only when it ends in `done`; anything short of that means
// the child died on the way.

enum frame_tag : char {
    step_tag = 'S',     // the step the read is at
    skipped_tag = 'K',  // one line of the report's skipped parts
    made_tag = 'A',     // one line of what reading had to make
    engine_tag = 'G',   // one line of the engine translation's messages
    dropped_tag = 'X',  // dropped geometry: its count, kind and reason, a line each
    counts_tag = 'N',   // the report's counts, as decimal text
    error_tag = 'E',    // the error number, a newline, the message
    model_tag = 'M',    // the bodies, saved in our model format
    done_tag = 'D',
};

// The child's end of the pipe. Frames carry their length, so a payload may hold newlines or binary
// model data without escaping; parse_answer is the matching reader and must change together with
// put.
class frame_writer {
  public:
    explicit frame_writer(int fd) : fd_(fd) {}

    void put(frame_tag tag, std::string_view payload) {
        const std::uint64_t length = payload.size();
        // 9 bytes: the tag, then the 8-byte length. A step frame with the payload "abc" thus takes
        // 12 bytes on the pipe.
        char header[1 + sizeof length];
        header[0] = tag;
        // Copied byte by byte because the length starts at offset 1, where a direct 64-bit store
        // would be misaligned.
        std::memcpy(header + 1, &length, sizeof length);
        write_all(std::string_view(header, sizeof header));
        write_all(payload);
    }

  private:
    // A parent that no longer listens has given up on the child: leave.
    void write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = write(fd_, bytes.data(), bytes.size());
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                _exit(1);
            }
            // A pipe may accept just part of a large payload; the loop goes on with the rest,
            // since a gap would shift every later frame.
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    int fd_;
};

// What parse_answer could make out of the child's bytes. It is meaningful even when incomplete:
// last_step then tells how far the read came.
struct child_answer {
    // Stands until the first step frame arrives, so a child that dies before that is reported as
    // failing while "starting".
    std::string last_step = "starting";
    std::vector<std::string> skipped;
    std::vector<std::string> made;
    std::vector<std::string> engine_messages;
    std::vector<exchange_dropped_geometry> dropped;
    std::string counts;
    std::optional<std::pair<err_mess_type, std::string>> error;
    // A view into the bytes given to parse_answer, not a copy, so that buffer must outlive the
    // answer and stay unchanged.
    std::string_view model;
    bool done = false;
};

// Frames up to the first one that is cut short.
child_answer parse_answer(std::string_view bytes) {
    child_answer answer;
    while (bytes.size() >= 1 + sizeof(std::uint64_t)) {
        const char tag = bytes[0];
        std::uint64_t length = 0;
        std::memcpy(&length, bytes.data() + 1, sizeof length);
        bytes.remove_prefix(1 + sizeof length);
        // The length is compared with what is left before it is used, so a frame cut off in the
        // middle ends the parse and leaves `done` false.
        if (length > bytes.size()) {
            break;
        }
        const std::string_view payload = bytes.substr(0, length);
        bytes.remove_prefix(length);
        switch (tag) {
            case step_tag:
                // Later steps overwrite earlier ones; the last one received is the one error
                // messages name.
                answer.last_step = payload;
                break;
            case skipped_tag:
                answer.skipped.emplace_back(payload);
                break;
            case made_tag:
                answer.made.emplace_back(payload);
                break;
            case engine_tag:
                answer.engine_messages.emplace_back(payload);
                break;
            case dropped_tag: {
                const std::size_t first = payload.find('\n');
                // Without a first newline, `first` is npos and first + 1 wraps to 0, so this
                // search fails as well and the one test below covers both cases. The payload
                // "2\nkind\nreason" gives count 2; the reason may itself contain newlines, the
                // kind may not.
                const std::size_t second = payload.find('\n', first + 1);
                if (second == std::string_view::npos) {
                    return answer;
                }
                answer.dropped.push_back(
                    {std::string(payload.substr(first + 1, second - first - 1)),
                     std::string(payload.substr(second + 1)),
                     std::atoi(std::string(payload.substr(0, first)).c_str())});
                break;
            }
            case counts_tag:
                answer.counts = payload;
                break;
            case error_tag: {
                const std::size_t newline = payload.find('\n');
                // Splits at the first newline, so the message can span several lines. Without a
                // newline substr takes the whole payload as the number and the message stays
                // empty.
                const std::string number(payload.substr(0, newline));
                const std::string_view message =
                    newline == std::string_view::npos ? "" : payload.substr(newline + 1);
                answer.error.emplace(std::atoi(number.c_str()), std::string(message));
                break;
            }
            case model_tag:
                answer.model = payload;
                break;
            case done_tag:
                answer.done = true;
                return answer;
            default:
                // An unknown tag ends the parse with `done` still false, which the caller treats
                // as a failed read.
                return answer;
        }
    }
    return answer;
}

// Six values separated by spaces. apply_counts reads them back by position alone, so a new count
// has to be added at the same place in both functions.
std::string counts_text(const exchange_read_report& report) {
    std::ostringstream out;
    out << report.loose_face_bodies << ' ' << report.copied_faces << ' ' << report.copied_edges
        << ' ' << report.copied_vertices << ' ' << report.unread_vertices << ' '
        << report.mended_by_engine;
    return out.str();
}

void apply_counts(const std::string& text, exchange_read_report& report) {
    std::istringstream in(text);
    in >> report.loose_face_bodies >> report.copied_faces >> report.copied_edges >>
        report.copied_vertices >> report.unread_vertices >> report.mended_by_engine;
}

// -------- the child --------

void send_error(frame_writer& out, err_mess_type number, const std::string& message) {
    // The number travels with the message so that the caller can raise the same error the child
    // caught.
    out.put(error_tag, std::to_string(number) + "\n" + message);
}

// `report` is the child's copy of the caller's.
void read_in_child(int fd, const std::string& path, exchange_read_report& report, read_work read) {
    frame_writer out(fd);
    try {
        // Each step is written to the pipe at once, not gathered up, so it reaches the caller even
        // if the child crashes right after it.
        const ENTITY_LIST bodies = read(report, [&](const char* step) { out.put(step_tag, step); });
        out.put(step_tag, "handing the bodies back");
        // Saved before the report frames go out: if saving throws, the answer holds the steps and
        // the error but no half-sent report.
        const std::string model = save_entities(bodies);
        for (const std::string& line : report.skipped) {
            out.put(skipped_tag, line);
        }
        for (const std::string& line : report.made) {
            out.put(made_tag, line);
        }
        for (const std::string& line : report.engine_messages) {
            out.put(engine_tag, line);
        }
        for (const exchange_dropped_geometry& d : report.dropped) {
            out.put(dropped_tag, std::to_string(d.count) + "\n" + d.kind + "\n" + d.reason);
        }
        out.put(counts_tag, counts_text(report));
        out.put(model_tag, model);
    } catch (const obri_exception& e) {
        // Our own exceptions keep their number and message. The handlers below have no such number
        // and use ENGINE_FAILURE with the path in front; bad_alloc must come before
        // std::exception, its base, to be reached.
        send_error(out, e.error_number(), e.info() ? e.info()->message() : e.what());
    } catch (const std::bad_alloc&) {
        send_error(out, exchange_error_code(exchange_error::ENGINE_FAILURE),
                   path + ": the read ran out of memory");
    } catch (const std::exception& e) {
        send_error(out, exchange_error_code(exchange_error::ENGINE_FAILURE),
                   path + ": " + e.what());
    }
    // Sent after an error too: `done` means the answer is whole, not that the read succeeded.
    out.put(done_tag, "");
}

// -------- the caller's side --------

std::uintmax_t file_bytes(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    // A size that cannot be found counts as 0, which leaves the fixed part of the time limit; the
    // read still goes ahead and meets the file's problem itself.
    return ec ? 0 : bytes;
}

std::string seconds_text(double seconds) {
    std::ostringstream out;
    // Significant digits, not decimals: 3.14159 becomes "3.1 s" and 70.04 becomes "70 s".
    out.precision(seconds < 10 ? 2 : 3);
    out << seconds << " s";
    return out.str();
}

bool interrupt_requested() {
    return sdk_interrupt_requested() || thread_interrupted();
}

[[noreturn]] void raise_interrupted(const std::string& path, const std::string& step) {
    // Cleared before raising, as sys_error does not come back; a request left standing would stop
    // the next read at its first check.
    clear_sdk_interrupt_request();
    sys_error(interrupt_error_number(), path + ": reading interrupted while " + step);
}

// Restores the bodies first and touches the caller's report after that has worked, so a failed
// restore leaves the report as it was.
ENTITY_LIST restore_answer(const std::string& path, const child_answer& answer,
                           exchange_read_report& report) {
    ENTITY_LIST bodies;
    const outcome restored =
        api_frame(bb_type::api, [&] { bodies = restore_entities(answer.model); });
    if (!restored.ok()) {
        exchange_raise(exchange_error::ENGINE_FAILURE, path,
                       "the bodies read could not be handed back (" + restored.message() + ")");
    }
    report.skipped.insert(report.skipped.end(), answer.skipped.begin(), answer.skipped.end());
    report.made = answer.made;
    report.engine_messages = answer.engine_messages;
    report.dropped = answer.dropped;
    apply_counts(answer.counts, report);
    return bodies;
}

ENTITY_LIST read_in_child_process(const std::string& path, exchange_read_report& report,
                                  read_work read) {
    // Checked before forking, so a request already pending costs no child process.
    if (interrupt_requested()) {
        raise_interrupted(path, "starting");
    }
    const std::uintmax_t bytes = file_bytes(path);
    const double limit = read_time_limit(bytes);
    using clock = std::chrono::steady_clock;
    // Taken before the fork, so starting the child counts towards the limit. The steady clock
    // keeps the deadline unaffected by changes to the system time.
    const clock::time_point start = clock::now();
    const clock::time_point deadline = limit > 0
                                           ? start + std::chrono::duration_cast<clock::duration>(
                                                         std::chrono::duration<double>(limit))
                                           : clock::time_point::max();

    // The child works on copies of everything captured here; its changes to the report reach the
    // caller through the frames alone.
    child_process child([&](int fd) { read_in_child(fd, path, report, read); });
    if (!child.started()) {
        exchange_raise(exchange_error::ENGINE_FAILURE, path,
                       std::string("no process could be started for the read (") +
                           std::strerror(child.start_error()) +
                           "); exchange_read_in_child 0 reads without one");
    }
    std::string output;
    const child_collect end = child.collect(output, deadline, [] { return interrupt_requested(); });
    // Killed when collecting ended early, since waiting for a child that hangs would take for
    // ever. After a finished collection the child has closed its pipe and is left to exit by
    // itself, so that its own exit status or signal is what gets described.
    const std::string how_it_ended = child.finish(end != child_collect::finished);
    // Parsed whichever way collecting ended, because the messages for an interrupt and a timeout
    // need last_step.
    const child_answer answer = parse_answer(output);
    switch (end) {
        case child_collect::stop_requested:
            raise_interrupted(path, answer.last_step);
        case child_collect::past_deadline:
            exchange_raise(
                exchange_error::READ_TIME_LIMIT, path,
                "reading stopped after " +
                    seconds_text(std::chrono::duration<double>(clock::now() - start).count()) +
                    " while " + answer.last_step + ", past the limit of " + seconds_text(limit) +
                    " for a file of " + std::to_string(bytes) +
                    " bytes (options exchange_read_time_limit and "
                    "exchange_read_time_per_mb)");
        case child_collect::finished:
            break;
    }
    // Tested before the error, because a child that reports an error still closes with `done`.
    // Without it the child died on the way, and what did arrive serves to name the step.
    if (!answer.done) {
        exchange_raise(exchange_error::ENGINE_FAILURE, path,
                       "the reader failed hard while " + answer.last_step + ": " +
                           (how_it_ended.empty() ? "it stopped without an answer" : how_it_ended) +
                           "; the file is damaged or not one the engine can read");
    }
    if (answer.error) {
        sys_error(answer.error->first, answer.error->second);
    }
    return restore_answer(path, answer, report);
}

}  // namespace

double read_time_limit(std::uintmax_t file_bytes) {
    const double base = read_time_limit_option.value();
    if (base <= 0) {
        return 0;
    }
    // With the defaults, 20 and 10, a file of 5,000,000 bytes gets 20 + 10 * 5 = 70 seconds.
    return base + read_time_per_mb_option.value() * static_cast<double>(file_bytes) / 1e6;
}

ENTITY_LIST read_guarded(const std::string& path, exchange_read_report& report, read_work read) {
    if (read_in_child_option.count() == 0) {
        // Steps are ignored here: they serve to describe a lost child, and in this process the
        // read's exceptions reach the caller directly.
        return read(report, [](const char*) {});
    }
    return read_in_child_process(path, report, read);
}

}  // namespace exchange_internal
