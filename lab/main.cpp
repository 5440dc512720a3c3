// arilab: the subcommands of subcommand.hpp behind one command line.
// Usage errors exit 2 with the parser's message; failures exit 1 with
// "arilab: FILE: reason".
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "lab_error.hpp"
#include "machine_info.hpp"
#include "subcommand.hpp"

int main(int argc, char** argv) {
    using namespace arilab;
    CLI::App app{"Block-sort, code and compare files with the four variants of the ari range coder.",
                 "arilab"};
    app.set_version_flag("-V,--version", "arilab " + tool_version());
    common_options common;
    app.add_flag("-q,--quiet", common.quiet, "no notes or progress on standard error, only errors");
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
        fmt::print(stderr, "arilab: unknown command '{}' (see 'arilab --help')\n", args.back());
        return EXIT_USAGE;
    }
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        const auto chosen = app.get_subcommands();
        // CLI11 checks required options before it complains of unknown
        // ones; the unknown option is the likelier mistake, so name it.
        std::vector<std::string> unknown = app.remaining();
        for (const CLI::App* cmd : chosen)
            for (const auto& extra : cmd->remaining()) unknown.push_back(extra);
        const std::string reason = unknown.empty()
                                       ? std::string(e.what())
                                       : "unknown option or argument '" + unknown.front() + "'";
        fmt::print(stderr, "arilab: {} (see 'arilab {}--help')\n", reason,
                   chosen.empty() ? "" : chosen.front()->get_name() + " ");
        return EXIT_USAGE;
    }

    for (const auto& [cmd, run] : runs) {
        if (!cmd->parsed()) continue;
        try {
            return run();
        } catch (const lab_error& e) {
            fmt::print(stderr, "arilab: {}\n", e.what());
        } catch (const std::bad_alloc&) {
            fmt::print(stderr, "arilab: {}: out of memory\n", cmd->get_name());
        } catch (const std::exception& e) {
            fmt::print(stderr, "arilab: {}: {}\n", cmd->get_name(), e.what());
        }
        return EXIT_FAILED;
    }
    return EXIT_USAGE;
}
