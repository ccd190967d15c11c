// revazavu-cli: the settop from a script or a machine without a desktop, on the same engine
// as the window.

#include "cli/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace revazavu::cli {

namespace {

// Printed to standard output with exit 0 when asked for with --help, and to standard error with
// exit 2 after any usage error, so a script reading standard output gets help text only when it
// asked for it.
constexpr const char* MAIN_HELP =
    "Usage: revazavu-cli COMMAND [ARGS...]   (COMMAND --help for each)\n"
    "  status [--json]                      is the settop there; disk, lists and albums\n"
    "  send [--fav N|--album N|--background N] [--padding] [--quiet] FILE...\n"
    "                                       what the Download button does\n"
    "  program|database|dvd|demo|mpeg FILE  one job button on one file\n"
    "  info [--json] FILE...                what is known of a file (no settop needed)\n"
    "  tag set|remove FILE [...]            the tag editor's Save and Remove\n"
    "  av list [--json] | get N... DIR | put FILE.kvf...\n"
    "                                       the settop's AV recordings\n"
    "The settop is found as the window finds it: USB first, then the simulator sockets in\n"
    "$REVAZAVU_SETTOP_DIR; --settop PATH (anywhere on the line) names one simulator socket\n"
    "and looks nowhere else. Exit status: 0 all done, 1 something failed, 2 usage error.\n";

// Takes "--settop PATH" or "--settop=PATH" out of the words; the link finds that socket through
// REVAZAVU_SETTOP, set before any thread starts. False with `error` set when PATH is missing.
bool TakeSettopOption(Args& args, std::string* error) {
    constexpr std::string_view joined = "--settop=";
    // Every word is scanned, so each --settop on the line is taken out; each one calls setenv with
    // overwrite on, so the last path given wins.
    for (auto it = args.begin(); it != args.end();) {
        const bool separate = *it == "--settop";
        if (!separate && !it->starts_with(joined)) {
            ++it;
            continue;
        }
        const auto next = std::next(it);
        // In the separate form the path is whatever word follows, even one starting with "-";
        // "--settop" as the last word, or "--settop=", gives an empty path.
        const std::string path =
            separate ? (next == args.end() ? std::string() : *next) : it->substr(joined.size());
        if (path.empty()) {
            *error = "--settop needs the path of a simulator socket";
            return false;
        }
        // Removes the option and, in the separate form, its path too, then carries on from the
        // word after them. std::next(next) is valid here because an empty path has already
        // returned.
        it = args.erase(it, separate ? std::next(next) : next);
        ::setenv("REVAZAVU_SETTOP", path.c_str(), 1);
    }
    return true;
}

} // namespace

int Fail(int code, const std::string& text) {
    std::fprintf(stderr, "revazavu-cli: %s\n", text.c_str());
    return code;
}

int UsageError(const std::string& command, const std::string& text) {
    std::fprintf(stderr, "revazavu-cli %s: %s\nTry 'revazavu-cli %s --help'.\n", command.c_str(),
                 text.c_str(), command.c_str());
    return EXIT_USAGE;
}

bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

} // namespace revazavu::cli

int main(int argc, char** argv) {
    using namespace revazavu::cli;
    Args args(argv + 1, argv + argc);
    // Runs before the command is picked, so --settop may come before or after the command name. It
    // also runs before any command could start a thread that must see the variable.
    if (std::string error; !TakeSettopOption(args, &error)) {
        std::fprintf(stderr, "revazavu-cli: %s\n%s", error.c_str(), MAIN_HELP);
        return EXIT_USAGE;
    }
    if (args.empty()) {
        std::fputs(MAIN_HELP, stderr);
        return EXIT_USAGE;
    }
    // Only the first word is checked for help here; a later --help is passed on to the command and
    // gives that command's help.
    if (IsHelp(args[0])) {
        std::fputs(MAIN_HELP, stdout);
        return EXIT_DONE;
    }
    const std::string command = args[0];
    // Each command is handed only the words after its own name.
    args.erase(args.begin());
    if (command == "status")
        return StatusCommand(args);
    if (command == "send")
        return SendCommand(args);
    // These five names share one handler, which maps the name to its job.
    if (command == "program" || command == "database" || command == "dvd" || command == "demo" ||
        command == "mpeg")
        return SingleJobCommand(command, args);
    if (command == "info")
        return InfoCommand(args);
    if (command == "tag")
        return TagCommand(args);
    if (command == "av")
        return AvCommand(args);
    std::fprintf(stderr, "revazavu-cli: unknown command %s\n%s", command.c_str(), MAIN_HELP);
    return EXIT_USAGE;
}
