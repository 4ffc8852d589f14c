// The `heal` program: help, usage errors, unreadable files and the JSON keys.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/base/options.hpp"
#include "platform/exchange/exchange.hpp"
#include "platform/exchange/model_summary.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "tests/heal/heal_api/stitch_api_fixtures.hpp"
#include "tests/heal/stitch/stitch_fixtures.hpp"
#include "tools/heal/commands.hpp"
#include "tools/heal/progress.hpp"

namespace {

// One call of the program: its exit status and the full text of both streams, kept apart so that a
// test can tell a report from an error message.
struct run_result {
    int status;
    std::string out;
    std::string err;
};

// Runs the program inside the test process, with string streams in place of the real ones. The
// arguments start at the command name, without a program name in front, as in heal({"info",
// path}).
run_result heal(const heal_cli::arguments& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = heal_cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// A file of this test alone: ctest runs the tests of this program as
// parallel processes, which must not write one another's files.
std::string scratch_path(const char* name) {
    // The name is built from the process, the running test and the caller's word, as in
    // 4711_HumanReportNamesTheCounts_cli_box.brep. Call this only while a test runs, since there
    // is no current test info otherwise. The same word gives the same path within one test, so a
    // second write replaces the first file.
    const std::string unique = std::to_string(::getpid()) + "_" +
                               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               name;
    return (std::filesystem::path(testing::TempDir()) / unique).string();
}

// The box has six faces and twelve edges, the counts the info tests look for.
std::string box_file() {
    const std::string path = scratch_path("cli_box.brep");
    BRepTools::Write(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), path.c_str());
    return path;
}

// The box with one face turned inside out.
std::string flipped_face_box_file() {
    const std::string path = scratch_path("cli_flipped.brep");
    BRep_Builder builder;
    TopoDS_Shell shell;
    builder.MakeShell(shell);
    bool first = true;
    // The explorer holds the shape by handle, so the walk stays valid after the temporary box
    // maker is gone.
    for (TopExp_Explorer f(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), TopAbs_FACE); f.More();
         f.Next()) {
        // Reversed() gives a copy with the opposite orientation over the same surface and edges.
        // The faces still meet along shared edges, so the orientation of this one face is all that
        // sets the shape apart from the plain box.
        builder.Add(shell, first ? f.Current().Reversed() : f.Current());
        first = false;
    }
    // The shell goes into a solid so that the file holds a solid, as box_file does, and not a
    // loose shell.
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    BRepTools::Write(solid, path.c_str());
    return path;
}

// Reads the file afresh and runs the checker directly, without the program, which gives a separate
// count to hold against check_errors. A checker that cannot run fails the test, but the sum goes
// on.
int entity_checker_findings(const std::string& path) {
    const ENTITY_LIST bodies = read_bodies(path);
    int findings = 0;
    for (int i = 0; i < bodies.count(); ++i) {
        CHECK_ENTITY checker(bodies[i]);
        EXPECT_TRUE(checker.compute().ok());
        findings += checker.get_problem_count();
        // The body goes only after its count is taken, because the checker was made from it.
        delete_entity(bodies[i]);
    }
    return findings;
}

TEST(HealCli, HelpExplainsEveryCommand) {
    for (const heal_cli::arguments& args :
         {heal_cli::arguments{"--help"}, heal_cli::arguments{"-h"}, heal_cli::arguments{"help"}}) {
        const run_result r = heal(args);
        EXPECT_EQ(r.status, heal_cli::exit_ok);
        EXPECT_NE(r.out.find("info"), std::string::npos);
        EXPECT_NE(r.out.find("stitch"), std::string::npos);
        EXPECT_TRUE(r.err.empty());
    }
    // The help of a command is answered while its arguments are parsed, so the absence of a file
    // is no error here.
    const run_result info = heal({"info", "--help"});
    EXPECT_EQ(info.status, heal_cli::exit_ok);
    EXPECT_NE(info.out.find("--json"), std::string::npos);
}

TEST(HealCli, BadUsageExitsWithTwoAndAMessage) {
    // In order: no command, an unknown command, a command without a file, and an unknown option.
    // The first two are refused by run, the others by the parsing in info. a.step need not exist,
    // since parsing stops at the option before it.
    const heal_cli::arguments cases[] = {
        {}, {"frobnicate"}, {"info"}, {"info", "--bogus", "a.step"}};
    for (const heal_cli::arguments& args : cases) {
        const run_result r = heal(args);
        EXPECT_EQ(r.status, heal_cli::exit_usage);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(HealCli, UnreadableFileExitsWithTwoButReportsTheOthers) {
    const std::string good = box_file();
    // The bad path comes first, so the good file is reported only if the loop goes on after a
    // failure. The status must stay 2 even though the last file succeeded.
    const run_result r = heal({"info", "--json", "/nonexistent/x.step", good});
    EXPECT_EQ(r.status, heal_cli::exit_usage);
    EXPECT_NE(r.err.find("/nonexistent/x.step"), std::string::npos);
    EXPECT_NE(r.err.find("no such file"), std::string::npos);
    EXPECT_NE(r.out.find(good), std::string::npos);
}

TEST(HealCli, JsonHasEveryKeyOnOneLinePerFile) {
    const std::string file = box_file();
    // The same file is given twice on purpose: a repeated name is read and reported again, not
    // folded into one.
    const run_result r = heal({"info", "--json", file, file});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int objects = 0;
    while (std::getline(lines, line)) {
        ++objects;
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        for (const char* key : {"file",
                                "bodies",
                                "solids",
                                "sheets",
                                "lumps",
                                "shells",
                                "faces",
                                "loops",
                                "coedges",
                                "edges",
                                "vertices",
                                "free_edges",
                                "tolerant_edges",
                                "tolerant_vertices",
                                "max_tolerance",
                                "area",
                                "volume",
                                "check_errors",
                                "seconds",
                                "skipped",
                                "dropped",
                                "made",
                                "engine_messages",
                                "mended_by_engine"}) {
            // The key is sought with both quotes and the colon, so that "edges" is not taken as
            // found inside "free_edges".
            EXPECT_NE(line.find("\"" + std::string(key) + "\": "), std::string::npos) << key;
        }
        // The comma ends the number: without it, 60 faces would match as well.
        EXPECT_NE(line.find("\"faces\": 6,"), std::string::npos);
        EXPECT_NE(line.find("\"edges\": 12,"), std::string::npos);
    }
    // An empty output would skip the loop and all its checks, so the number of lines is checked
    // too.
    EXPECT_EQ(objects, 2);
}

TEST(HealCli, CheckErrorsAreTheEntityCheckersFindings) {
    const std::string clean = box_file();
    const std::string flipped = flipped_face_box_file();
    // The expected number comes from the checker itself, so the test holds when the checker learns
    // to find more. It must be above zero, or a program that printed 0 for every file would pass.
    const int findings = entity_checker_findings(flipped);
    EXPECT_GT(findings, 0);
    EXPECT_EQ(entity_checker_findings(clean), 0);
    const run_result r = heal({"info", "--json", clean, flipped});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    // The lines come in the order of the arguments, the clean box first and the flipped one
    // second.
    std::getline(lines, line);
    EXPECT_NE(line.find("\"check_errors\": 0,"), std::string::npos) << line;
    std::getline(lines, line);
    EXPECT_NE(line.find("\"check_errors\": " + std::to_string(findings) + ","), std::string::npos)
        << line;
}

// A STEP file is described as it is; the report says so when the exchange
// engine's shape processing, asked for, mended the model instead.
TEST(HealCli, InfoSaysWhenTheEnginesProcessingMendedTheModel) {
    const std::string step = scratch_path("cli_box.step");
    {
        // The box is read from BREP and written out through the exchange, which picks STEP from
        // the extension.
        ENTITY_LIST bodies = read_bodies(box_file());
        write_bodies(bodies, step);
        delete_entity(bodies[0]);
    }
    // This must match the start of the line in write_human to the letter, spacing included.
    const std::string mended_line = "reading   mended by the exchange engine's shape processing";
    // 0 asks for the engine's shape processing, 1 for the file as given.
    for (const int as_given : {0, 1}) {
        const option_saver reading(*find_option("exchange_read_as_given"), as_given);
        const run_result text = heal({"info", step});
        ASSERT_EQ(text.status, heal_cli::exit_ok) << text.err;
        // One comparison checks both ways: the line must be there when as_given is 0 and must be
        // absent when it is 1.
        EXPECT_EQ(text.out.find(mended_line) != std::string::npos, as_given == 0) << text.out;
        const run_result json = heal({"info", "--json", step});
        const std::string expected = as_given == 0 ? "true" : "false";
        EXPECT_NE(json.out.find("\"mended_by_engine\": " + expected), std::string::npos)
            << json.out;
    }
    // A BREP file does not pass through that processing, so its report never carries the line.
    const run_result brep = heal({"info", box_file()});
    EXPECT_EQ(brep.out.find(mended_line), std::string::npos) << brep.out;
}

TEST(HealCli, HumanReportNamesTheCounts) {
    const run_result r = heal({"info", box_file()});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    // The spaces are part of the check, as they hold the column in which the values line up.
    EXPECT_NE(r.out.find("faces     6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 solid"), std::string::npos) << r.out;
}

// What a bar writes over the whole of its life.
std::string bar_text(bool terminal, std::chrono::milliseconds quiet_period, bool wait_until_shown) {
    // The stream outlives the bar, which writes to it until its end, and is closed on return.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::tmpfile(), std::fclose);
    {
        // One step of four is taken, which makes 25%. The inner scope ends the bar before the
        // stream is read back, so that what it writes on its way out is part of the text.
        heal_cli::progress_bar bar("work", 4, {stream.get(), terminal, quiet_period});
        bar.advance();
        // Nothing in this loop draws; it waits for the bar to show itself. Ask for the wait only
        // with a terminal and a quiet period that runs out, or the loop never ends.
        while (wait_until_shown && !bar.shown()) {
            std::this_thread::yield();
        }
    }
    // A stream that was written must be repositioned before it is read, and the text starts at its
    // beginning.
    std::rewind(stream.get());
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c = std::fgetc(stream.get()); c != EOF; c = std::fgetc(stream.get())) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(HealCli, ProgressBarOnlyOnATerminalAndOnlyForLongWork) {
    using std::chrono::milliseconds;
    // The quiet period is zero, so the missing terminal alone keeps the bar silent.
    EXPECT_EQ(bar_text(false, milliseconds(0), false), "") << "not a terminal";
    // With an hour of quiet the bar ends long before it may draw, and then it must not write a
    // closing line either.
    EXPECT_EQ(bar_text(true, milliseconds(3600 * 1000), false), "") << "short work";
    const std::string drawn = bar_text(true, milliseconds(0), true);
    // The bar is 30 cells wide: a quarter is 7.5, cut to 7 marks, which leaves 23 blanks.
    EXPECT_NE(drawn.find("\rwork [#######" + std::string(23, ' ') + "]  25%"), std::string::npos)
        << "a quarter done: " << drawn;
    // Only one step of four was taken, so the 100% comes from the end of the bar's life and not
    // from the count of steps.
    EXPECT_TRUE(drawn.ends_with("] 100%\n")) << "the last line shows the work done: " << drawn;
}

// -------- heal stitch --------

std::string example_path() {
    return std::string(VZ_PROJECT_ROOT) + "/examples/loose_box.brep";
}

// Answers at most the first n bytes. A shorter file gives a shorter text, and one that cannot be
// opened gives an empty text, because gcount is then 0.
std::string file_start(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string text(n, '\0');
    in.read(text.data(), static_cast<std::streamsize>(n));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// Whether the file begins the way a file of the format does.
bool written_as(const std::string& path, exchange_format format) {
    // An IGES file is made of 80-column records, so 80 bytes hold its whole first record; the
    // other formats are told by their first few characters.
    const std::string start = file_start(path, 80);
    switch (format) {
        case exchange_format::brep:
            return start.starts_with("DBRep_DrawableShape");
        case exchange_format::step:
            return start.starts_with("ISO-10303-21;");
        case exchange_format::iges:
            // Column 73 of an IGES record, index 72, holds the section letter, and the first
            // section is S. The size is tested first so that a short file is never indexed past
            // its end.
            return start.size() == 80 && start[72] == 'S';
        case exchange_format::model:
            return start.starts_with("VZM ");
    }
    return false;
}

// Reads the file back and frees its bodies once they are counted, so a test can look at a written
// model without owning it.
model_summary summary_of(const std::string& path) {
    const ENTITY_LIST bodies = read_bodies(path);
    const model_summary s = summarize_bodies(bodies);
    for (int i = 0; i < bodies.count(); ++i) {
        delete_entity(bodies[i]);
    }
    return s;
}

TEST(HealStitchCli, BadUsageAndUnreadableFilesExitWithTwo) {
    const std::string out = scratch_path("out.brep");
    // In order: no file, no output, -o without a value, an extension of no known format, a
    // tolerance that is no number, a negative tolerance, an unknown option and an input that does
    // not exist. The last argument names the case when a check fails.
    const heal_cli::arguments cases[] = {
        {"stitch"},
        {"stitch", example_path()},
        {"stitch", example_path(), "-o"},
        {"stitch", example_path(), "-o", scratch_path("out.unknown")},
        {"stitch", example_path(), "-o", out, "--tol", "abc"},
        {"stitch", example_path(), "-o", out, "--tol", "-1"},
        {"stitch", example_path(), "-o", out, "--bogus"},
        {"stitch", "/nonexistent/x.step", "-o", out},
    };
    for (const heal_cli::arguments& args : cases) {
        const run_result r = heal(args);
        EXPECT_EQ(r.status, heal_cli::exit_usage) << args.back();
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty());
    }
    // Four of the cases name this output correctly and fail for another reason, so its absence
    // shows that a refused run leaves no file.
    EXPECT_FALSE(std::filesystem::exists(out));
    const run_result help = heal({"stitch", "--help"});
    EXPECT_EQ(help.status, heal_cli::exit_ok);
    EXPECT_NE(help.out.find("--tol"), std::string::npos);
}

// The shipped example closes into one solid.
TEST(HealStitchCli, TheShippedExampleStitchesIntoASolid) {
    // The input is counted from the file as shipped, so the example may change without a new
    // number here.
    const model_summary input = summary_of(example_path());
    const std::string out = scratch_path("stitched.brep");
    const run_result r = heal({"stitch", example_path(), "-o", out});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err << r.out;
    EXPECT_NE(r.out.find("stitch: solid"), std::string::npos) << r.out;
    const model_summary s = summary_of(out);
    EXPECT_EQ(s.solids, 1);
    EXPECT_EQ(s.free_edges, 0);
    EXPECT_GT(s.faces, 0);
    EXPECT_LE(s.faces, input.faces) << "faces on one plane may merge, none appear";
}

// A file of our own format holding the body.
std::string model_file(BODY* body, const char* name) {
    const std::string path = scratch_path(name);
    ENTITY_LIST bodies;
    bodies.add(body);
    write_bodies(bodies, path);
    // The body is used up: the caller hands it over and must not touch its pointer afterwards.
    delete_entity(body);
    return path;
}

TEST(HealStitchCli, TheOutputFormatFollowsTheExtension) {
    const std::string in =
        model_file(stitch_api_test::cube_of_sheet_faces({.with_top = false}), "open_box_in.vzm");
    for (const char* extension : {".brep", ".step", ".iges", ".vzm"}) {
        SCOPED_TRACE(extension);
        // The input is open_box_in.vzm and the output open_box.vzm, so the run with the same
        // format does not write over its own input.
        const std::string out = scratch_path((std::string("open_box") + extension).c_str());
        const run_result r = heal({"stitch", in, "-o", out});
        ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err << r.out;
        EXPECT_NE(r.out.find("stitch: sheet"), std::string::npos) << r.out;
        // The content is checked against the format the name stands for, so a file with the right
        // extension but another format inside fails.
        EXPECT_TRUE(written_as(out, exchange_format_of(out)));
        const model_summary s = summary_of(out);
        // Five squares have 20 sides. Sixteen of them meet in pairs and become 8 shared edges,
        // which leaves the 4 sides around the opening with one face each.
        EXPECT_EQ(s.faces, 5);
        EXPECT_EQ(s.free_edges, 4) << "only the rim of the open box is left";
    }
}

// The bodies of every file given are stitched as one model: an open box
// and its lid, read from two files, close into one solid.
TEST(HealStitchCli, SeveralFilesAreStitchedTogether) {
    const std::string box =
        model_file(stitch_api_test::cube_of_sheet_faces({.with_top = false}), "box_in.vzm");
    // The lid is one unit square at height 1, where the open box lacks its top.
    const std::string lid = model_file(kernel_test::body_of_shell(kernel_test::build_shell(
                                           {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                           {{0, 1, 2, 3}}, false, DOUBLE_SIDED, true)),
                                       "lid_in.vzm");
    const std::string out = scratch_path("closed.vzm");
    const run_result r = heal({"stitch", box, lid, "-o", out});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err << r.out;
    EXPECT_NE(r.out.find("stitch: solid"), std::string::npos) << r.out;
    const model_summary s = summary_of(out);
    // One body must remain from the two files, with the five faces of the box and the one of the
    // lid.
    EXPECT_EQ(s.bodies, 1);
    EXPECT_EQ(s.solids, 1);
    EXPECT_EQ(s.faces, 6);
    EXPECT_EQ(s.free_edges, 0);
}

TEST(HealStitchCli, JsonIsOneObjectWithTheCountsAndTimes) {
    const std::string out = scratch_path("stitched.brep");
    const run_result r = heal({"stitch", "--json", example_path(), "-o", out});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    // This has to come before the next check: on an empty text both find and size() - 1 give npos,
    // and the comparison would pass.
    ASSERT_FALSE(r.out.empty());
    // The first line break is also the last character, so the object takes exactly one line.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    EXPECT_EQ(r.out.front(), '{');
    for (const char* key : {"files", "output", "tolerance", "result", "stitch_tolerance", "written",
                            "before", "after", "unstitched_edges", "seconds", "stitch_seconds"}) {
        EXPECT_NE(r.out.find("\"" + std::string(key) + "\": "), std::string::npos) << key;
    }
    EXPECT_NE(r.out.find("\"result\": \"solid\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"after\": {\"bodies\": 1,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"unstitched_edges\": []"), std::string::npos) << r.out;
}

// Two sheets further apart than the tolerance: nothing is paired, the edge
// across the gap is reported with its partner, and nothing is written.
TEST(HealStitchCli, AStitchThatPairsNothingExitsWithOneAndWritesNothing) {
    const std::string in = model_file(stitch_test::make_two_squares_with_geometry(0.05), "gap.vzm");
    const std::string out = scratch_path("gap_out.vzm");
    // The gap of 0.05 is five times the tolerance of 0.01, so the two edges across it must stay
    // apart.
    const run_result r = heal({"stitch", "--json", in, "-o", out, "--tol", "0.01"});
    // Status 1 and not 2: the arguments and the file are good, and only the stitch came to
    // nothing.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(r.out.find("\"result\": \"did_nothing\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"written\": false"), std::string::npos) << r.out;
    // The number is matched as a prefix, so further digits from rounding, as in 0.0500001, do no
    // harm.
    EXPECT_NE(r.out.find("\"gap\": 0.05"), std::string::npos) << r.out;
}

// Ctrl-C while the command runs: the stitch (or the reading) stops, the
// command ends with 1 and writes nothing.
TEST(HealStitchCli, AnInterruptStopsTheCommandAndWritesNothing) {
    const std::string out = scratch_path("interrupted.brep");
    // The signal goes to the whole process from a second thread, since this one is busy inside the
    // command. The command must still be running after the 100 ms, because an unhandled SIGINT
    // ends the process.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGINT);
    });
    const run_result r = heal({"stitch", "--json", example_path(), "-o", out});
    // A thread must be joined before it is destroyed, or the program terminates.
    sender.join();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // How far the command gets in 100 ms depends on the machine. A stop during the stitch shows in
    // the JSON result, one during the reading as an error message, and either will do.
    const bool stitch_stopped = r.out.find("\"result\": \"interrupted\"") != std::string::npos;
    const bool read_stopped = r.err.find("interrupt") != std::string::npos;
    EXPECT_TRUE(stitch_stopped || read_stopped) << r.out << r.err;
}

}  // namespace
