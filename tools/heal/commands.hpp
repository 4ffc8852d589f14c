#pragma once
// The commands of `heal`. Each takes its arguments after the command name,
// writes its report to `out` and its errors to `err`, and answers the exit
// status: 0 on success, 2 on bad usage or an unreadable file (a command may
// add its own, as stitch does 1 for a stitch that did not succeed).

#include <ostream>
#include <string>
#include <vector>

namespace heal_cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_usage = 2;

using arguments = std::vector<std::string>;

// The whole program: `heal COMMAND ...`.
int run(const arguments& args, std::ostream& out, std::ostream& err);
int info_command(const arguments& args, std::ostream& out, std::ostream& err);
int stitch_command(const arguments& args, std::ostream& out, std::ostream& err);

extern const char* const info_help;
extern const char* const stitch_help;

}  // namespace heal_cli
