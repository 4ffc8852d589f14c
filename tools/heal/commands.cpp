/*
 * Picks the command from the first argument and hands it the remaining ones with both streams; its
 * exit status is passed on unchanged. Help and a missing or unknown command are settled here,
 * before any file is touched.
 */
#include "tools/heal/commands.hpp"

namespace heal_cli {

namespace {

const char* const main_help =
    "usage: heal COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Reads models from STEP (.step, .stp), IGES (.iges, .igs), BREP (.brep) or\n"
    "saved model files (.vzm), reports on them and stitches them.\n"
    "\n"
    "Commands:\n"
    "  info     topology counts, free and tolerant edges, area, volume and\n"
    "           checker findings of each file\n"
    "  stitch   stitches the faces of the files into shells and solids and\n"
    "           writes the result (heal stitch FILE... -o OUT [--tol T])\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help; `heal COMMAND --help` explains a command\n"
    "\n"
    "Exit status: 0 on success, 1 when a stitch did not succeed, 2 on bad\n"
    "usage or an unreadable file.\n";

}  // namespace

int run(const arguments& args, std::ostream& out, std::ostream& err) {
    // The same text serves two ends: as an error with status 2 when nothing was asked for, and as
    // normal output with status 0 when help was.
    if (args.empty()) {
        err << main_help;
        return exit_usage;
    }
    const std::string& command = args.front();
    if (command == "-h" || command == "--help" || command == "help") {
        out << main_help;
        return exit_ok;
    }
    const arguments rest(args.begin() + 1, args.end());
    if (command == "info") {
        return info_command(rest, out, err);
    }
    if (command == "stitch") {
        return stitch_command(rest, out, err);
    }
    err << "heal: unknown command '" << command << "' (see heal --help)\n";
    return exit_usage;
}

}  // namespace heal_cli
