// The `heal` program: help, usage errors, unreadable files and the JSON keys.

#include <gtest/gtest.h>
#include <unistd.h>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/exchange/exchange.hpp"
#include "platform/intersect/entity_checker.hpp"
#include "platform/kernel/topology_edit.hpp"
#include "tools/heal/commands.hpp"
#include "tools/heal/progress.hpp"

namespace {

struct run_result {
    int status;
    std::string out;
    std::string err;
};

run_result heal(const heal_cli::arguments& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = heal_cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// A file of this test alone: ctest runs the tests of this program as
// parallel processes, which must not write one another's files.
std::string scratch_path(const char* name) {
    const std::string unique = std::to_string(::getpid()) + "_" +
                               testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               name;
    return (std::filesystem::path(testing::TempDir()) / unique).string();
}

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
    for (TopExp_Explorer f(BRepPrimAPI_MakeBox(1.0, 2.0, 3.0).Shape(), TopAbs_FACE); f.More();
         f.Next()) {
        builder.Add(shell, first ? f.Current().Reversed() : f.Current());
        first = false;
    }
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    BRepTools::Write(solid, path.c_str());
    return path;
}

int entity_checker_findings(const std::string& path) {
    const ENTITY_LIST bodies = read_bodies(path);
    int findings = 0;
    for (int i = 0; i < bodies.count(); ++i) {
        CHECK_ENTITY checker(bodies[i]);
        EXPECT_TRUE(checker.compute().ok());
        findings += checker.get_problem_count();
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
        EXPECT_TRUE(r.err.empty());
    }
    const run_result info = heal({"info", "--help"});
    EXPECT_EQ(info.status, heal_cli::exit_ok);
    EXPECT_NE(info.out.find("--json"), std::string::npos);
}

TEST(HealCli, BadUsageExitsWithTwoAndAMessage) {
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
    const run_result r = heal({"info", "--json", "/nonexistent/x.step", good});
    EXPECT_EQ(r.status, heal_cli::exit_usage);
    EXPECT_NE(r.err.find("/nonexistent/x.step"), std::string::npos);
    EXPECT_NE(r.err.find("no such file"), std::string::npos);
    EXPECT_NE(r.out.find(good), std::string::npos);
}

TEST(HealCli, JsonHasEveryKeyOnOneLinePerFile) {
    const std::string file = box_file();
    const run_result r = heal({"info", "--json", file, file});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int objects = 0;
    while (std::getline(lines, line)) {
        ++objects;
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        for (const char* key : {"file",           "bodies",
                                "solids",         "sheets",
                                "lumps",          "shells",
                                "faces",          "loops",
                                "coedges",        "edges",
                                "vertices",       "free_edges",
                                "tolerant_edges", "tolerant_vertices",
                                "max_tolerance",  "area",
                                "volume",         "check_errors",
                                "seconds",        "skipped",
                                "dropped",        "made",
                                "engine_messages"}) {
            EXPECT_NE(line.find("\"" + std::string(key) + "\": "), std::string::npos) << key;
        }
        EXPECT_NE(line.find("\"faces\": 6,"), std::string::npos);
        EXPECT_NE(line.find("\"edges\": 12,"), std::string::npos);
    }
    EXPECT_EQ(objects, 2);
}

TEST(HealCli, CheckErrorsAreTheEntityCheckersFindings) {
    const std::string clean = box_file();
    const std::string flipped = flipped_face_box_file();
    const int findings = entity_checker_findings(flipped);
    EXPECT_GT(findings, 0);
    EXPECT_EQ(entity_checker_findings(clean), 0);
    const run_result r = heal({"info", "--json", clean, flipped});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("\"check_errors\": 0,"), std::string::npos) << line;
    std::getline(lines, line);
    EXPECT_NE(line.find("\"check_errors\": " + std::to_string(findings) + ","), std::string::npos)
        << line;
}

TEST(HealCli, HumanReportNamesTheCounts) {
    const run_result r = heal({"info", box_file()});
    ASSERT_EQ(r.status, heal_cli::exit_ok) << r.err;
    EXPECT_NE(r.out.find("faces     6"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 solid"), std::string::npos) << r.out;
}

// What a bar writes over the whole of its life.
std::string bar_text(bool terminal, std::chrono::milliseconds quiet_period, bool wait_until_shown) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::tmpfile(), std::fclose);
    {
        heal_cli::progress_bar bar("work", 4, {stream.get(), terminal, quiet_period});
        bar.advance();
        while (wait_until_shown && !bar.shown()) {
            std::this_thread::yield();
        }
    }
    std::rewind(stream.get());
    std::string text;
    for (int c = std::fgetc(stream.get()); c != EOF; c = std::fgetc(stream.get())) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(HealCli, ProgressBarOnlyOnATerminalAndOnlyForLongWork) {
    using std::chrono::milliseconds;
    EXPECT_EQ(bar_text(false, milliseconds(0), false), "") << "not a terminal";
    EXPECT_EQ(bar_text(true, milliseconds(3600 * 1000), false), "") << "short work";
    const std::string drawn = bar_text(true, milliseconds(0), true);
    EXPECT_NE(drawn.find("\rwork [#######" + std::string(23, ' ') + "]  25%"), std::string::npos)
        << "a quarter done: " << drawn;
    EXPECT_TRUE(drawn.ends_with("] 100%\n")) << "the last line shows the work done: " << drawn;
}

}  // namespace
