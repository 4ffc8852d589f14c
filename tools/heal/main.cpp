/*
 * Passes the arguments after the program name to run and returns its status.
 */
#include <iostream>

#include "tools/heal/commands.hpp"

int main(int argc, char** argv) {
    heal_cli::arguments args(argv + 1, argv + argc);
    return heal_cli::run(args, std::cout, std::cerr);
}
