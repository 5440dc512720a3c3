// arilab: the subcommands of subcommand.hpp behind one command line.
// Usage errors exit 2 with the parser's message; failures exit 1 with
// "arilab: FILE: reason". Output on standard output that could not be
// written is a failure too; a message that could not be written is not.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "lab_error.hpp"
#include "machine_info.hpp"
#include "messages.hpp"
#include "subcommand.hpp"

namespace {

using namespace arilab;

// Runs the parsed subcommand; every failure becomes its one-line message.
int run_parsed(const std::vector<std::pair<CLI::App*, subcommand_run>>& runs) {
    for (const auto& [cmd, run] : runs) {
        if (!cmd->parsed()) continue;
        try {
            const int status = run();
            flush_stdout();  // a report that did not reach standard output is lost work
            return status;
        } catch (const lab_error& e) {
            note("arilab: {}\n", e.what());
        } catch (const std::bad_alloc&) {
            note("arilab: {}: out of memory\n", cmd->get_name());
        } catch (const std::exception& e) {
            note("arilab: {}: {}\n", cmd->get_name(), e.what());
        }
        return EXIT_FAILED;
    }
    return EXIT_USAGE;
}

// Prints --help or --version; a failure when the text did not reach
// standard output (CLI11 writes it through iostreams, which keep quiet).
int print_help(const CLI::App& app, const CLI::ParseError& e) {
    errno = 0;
    int status = app.exit(e);
    std::cout.flush();
    const int error = errno;
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        note("arilab: (stdout): {}\n", error != 0 ? std::strerror(error) : "write error");
        status = EXIT_FAILED;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    guard_standard_descriptors();
    CLI::App app{"Block-sort, code and compare files with the four variants of the ari range coder.",
                 "arilab"};
    app.set_version_flag("-V,--version", "arilab " + tool_version());
    common_options common;
    CLI::Option* quiet =
        app.add_flag("-q,--quiet", common.quiet, "no notes or progress on standard error, only errors");
    app.add_flag("-v,--verbose", common.verbose,
                 "say what was done on standard error: the files, their sizes, the ratio and the time "
                 "(bwt, unbwt, compress, decompress)")
        ->excludes(quiet);
    app.require_subcommand(1);
    app.footer("Run 'arilab COMMAND --help' (or 'arilab help COMMAND') for a command's options.");

    std::vector<std::pair<CLI::App*, subcommand_run>> runs;
    for (const auto& s : subcommands()) {
        CLI::App* cmd = app.add_subcommand(s.name, s.summary);
        cmd->fallthrough();  // -q may follow the subcommand
        runs.emplace_back(cmd, s.attach(*cmd, common));
    }

    // "arilab help [COMMAND]" is "arilab [COMMAND] --help". CLI11 takes the
    // arguments in reverse order.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "help") {
        args.erase(args.begin());
        args.resize(std::min<std::size_t>(args.size(), 1));
        args.emplace_back("--help");
    }
    std::reverse(args.begin(), args.end());
    if (!args.empty() && (args.back().empty() || args.back().front() != '-') &&
        std::none_of(runs.begin(), runs.end(),
                     [&](const auto& r) { return r.first->get_name() == args.back(); })) {
        note("arilab: unknown command '{}' (see 'arilab --help')\n", args.back());
        return EXIT_USAGE;
    }
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return print_help(app, e);  // --help, --version
        const auto chosen = app.get_subcommands();
        // CLI11 checks required options before it complains of unknown
        // ones; the unknown option is the likelier mistake, so name it.
        std::vector<std::string> unknown = app.remaining();
        for (const CLI::App* cmd : chosen)
            for (const auto& extra : cmd->remaining()) unknown.push_back(extra);
        const std::string reason = unknown.empty()
                                       ? std::string(e.what())
                                       : "unknown option or argument '" + unknown.front() + "'";
        note("arilab: {} (see 'arilab {}--help')\n", reason,
                   chosen.empty() ? "" : chosen.front()->get_name() + " ");
        return EXIT_USAGE;
    }

    return run_parsed(runs);
}
