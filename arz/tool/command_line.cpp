#include "command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "arz/format.hpp"
#include "arz/levels.hpp"
#include "models/model_choice.hpp"
#include "ari/settings_range.hpp"
#include "ari/settings_string.hpp"
#include "support/sizes.hpp"
#include "support/standard_streams.hpp"

namespace arz::tool {
namespace {

// Half the physical memory: the largest block (1 GiB) still decodes on one
// thread on a machine of 16 GiB, while a frame that asks for more than the
// machine can give is refused before it is allocated.
std::uint64_t default_memory_limit() {
    const std::uint64_t total = ari::support::physical_memory();
    return total == 0 ? 0 : total / 2;
}

void usage(std::FILE* to) {
    std::fprintf(
        to,
        "Usage: arz [OPTIONS] [FILE...]\n"
        "Compresses each FILE into FILE.arz (default), or restores it with -d.\n"
        "With no FILE, or when FILE is -, reads standard input and writes standard output.\n"
        "\n"
        "  -z, --compress       compress (the default)\n"
        "  -d, --decompress     restore FILE.arz into FILE\n"
        "  -t, --test           decode and check every checksum, write nothing\n"
        "  -l, --list           frames, versions, blocks, sizes, ratio, models, checksum kind\n"
        "  -c, --stdout         write to standard output\n"
        "  -o, --output=FILE    write to FILE (one input only)\n"
        "  -k, --keep           keep the input (the default)\n"
        "      --rm             remove the input once its output is complete and synced\n"
        "  -f, --force          overwrite existing files; write coded data to a terminal\n"
        "  -r, --recursive      walk directories (symbolic links in them are not followed)\n"
        "  -q, --quiet          no progress, only errors\n"
        "  -v, --verbose        a summary per file (with -l: every block)\n"
        "  -1 .. -9             compression level: -1 fastest, -9 smallest (default -%d);\n"
        "                       --fast is -1, --best is -9\n"
        "      --model=MODEL    code every block with MODEL, e.g. mtf, cm, seed:blend,increment=199,\n"
        "                       instead of the level's model (its block size stays)\n"
        "  -T, --threads=N      worker threads (0: one per hardware thread, the default)\n"
        "  -B, --block-size=SIZE  block size, e.g. 900K, 4M (default: the level's, at most 1G)\n"
        "  -M, --memory=LIMIT   at most LIMIT bytes of memory: a size (e.g. 2G), N%% of the\n"
        "                       physical memory, or max (default 50%%); threads are lowered\n"
        "                       to fit, and data that needs more on one thread is refused\n"
        "      --variant=NAME   a version 1 frame of the seed coder's settings: adaptive, blend,\n"
        "                       order1, order0 (not with a level or --model; -B default 4M)\n"
        "      --set=STRING     the same with a settings string, e.g. adaptive,rate=1500\n"
        "      --no-bwt         code the blocks without block-sorting them\n"
        "  -h, --help           this help\n"
        "  -V, --version        the version\n"
        "\n"
        "Exit status: 0 success, 1 a file or its data failed, 2 a wrong command line.\n",
        DEFAULT_LEVEL);
}

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "arz: %s\n(see 'arz --help')\n", message.c_str());
    std::exit(2);
}

// Writes what `print` prints to standard output, then exits: 0, or 1 when
// the text did not reach standard output.
template <class Print>
[[noreturn]] void print_and_exit(Print print) {
    print();
    std::string reason;
    if (!ari::support::flush_standard_output(reason)) {
        std::fprintf(stderr, "arz: (stdout): %s\n", reason.c_str());
        std::exit(1);
    }
    std::exit(0);
}

// CLI11 reads "--name=" as "--name" (and takes the next argument for the
// value) and a flag's "--name=true" as the flag alone, where getopt reads an
// empty value and refuses the flag. A NUL after the '=', which no argument
// can hold, keeps them apart; it is taken off wherever an argument comes back
// (values, file names, unknown options). Reversed, as App::parse takes them.
std::vector<std::string> marked_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; --i) {
        std::string arg = argv[i];
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos)
            arg.insert(eq + 1, 1, '\0');
        args.push_back(std::move(arg));
    }
    return args;
}

std::string unmarked(std::string arg) {
    std::erase(arg, '\0');
    return arg;
}

// A wrong command line met by an option's callback; what() is the message.
struct usage_fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// CLI11 holds back what it does not know (unknown options) until the end of
// the parse, while getopt stops at the first. So every option's callback runs
// as the option is met (trigger_on_parse) and first refuses an unknown
// argument held back before it: the fault reported is the first one given,
// and -h after a wrong option does not hide it.
class reader {
public:
    reader() {
        app_.set_help_flag();
        flag("-z,--compress", [this] { o_.op = mode::compress; });
        flag("-d,--decompress", [this] { o_.op = mode::decompress; });
        flag("--uncompress", [this] { o_.op = mode::decompress; });
        flag("-t,--test", [this] { o_.op = mode::test; });
        flag("-l,--list", [this] { o_.op = mode::list; });
        flag("-c,--stdout", [this] { o_.to_stdout = true; });
        flag("--to-stdout", [this] { o_.to_stdout = true; });
        value("-o,--output", [this](const std::string& v) { o_.output = v; });
        flag("-k,--keep", [this] { o_.remove_input = false; });
        flag("--rm", [this] { o_.remove_input = true; });
        flag("-f,--force", [this] { o_.force = true; });
        flag("-r,--recursive", [this] { o_.recursive = true; });
        flag("-q,--quiet", [this] { o_.verbosity = 0; });
        flag("-v,--verbose", [this] { o_.verbosity = 2; });
        value("-T,--threads", [this](const std::string& v) { set_threads(v); });
        value("-B,--block-size", [this](const std::string& v) { set_block_size(v); });
        value("-M,--memory", [this](const std::string& v) { set_memory(v); });
        value("--variant", [this](const std::string& v) { set_settings("--variant", v); });
        value("--set", [this](const std::string& v) { set_settings("--set", v); });
        for (int level = MIN_LEVEL; level <= MAX_LEVEL; ++level)
            flag("-" + std::to_string(level), [this, level] { set_level(level); });
        flag("--fast", [this] { set_level(MIN_LEVEL); });
        flag("--best", [this] { set_level(MAX_LEVEL); });
        value("--model", [this](const std::string& v) { set_model(v); });
        flag("--no-bwt", [this] { no_bwt_ = true; });
        flag("-h,--help", [] { print_and_exit([] { usage(stdout); }); });
        flag("-V,--version", [] {
            print_and_exit([] { std::printf("arz %s (frame format %d, reads 1 and %d)\n", ARZ_VERSION, FORMAT_VERSION, FORMAT_VERSION); });
        });
        // Before "--" every argument that starts with '-' is an option, as
        // with getopt: those CLI11 would take for names ("-5", "---x") are
        // held back as unknown instead.
        app_.add_option("FILE", o_.files)->check(CLI::Validator(
            [this](const std::string& name) {
                return name.size() > 1 && name[0] == '-' && !options_ended() ? "an option" : "";
            },
            ""));
        app_.validate_positionals();
    }

    options read(int argc, char** argv) {
        try {
            app_.parse(marked_arguments(argc, argv));
        } catch (const usage_fault& e) {
            usage_error(e.what());
        } catch (const CLI::ArgumentMismatch&) {
            // An option that takes a value was the last argument: named as given ("-dT").
            usage_error(unknown().value_or("option " + std::string(argv[argc - 1]) + " needs a value"));
        } catch (const CLI::ParseError& e) {
            usage_error(unknown().value_or(e.what()));
        }
        for (std::string& name : o_.files) name = unmarked(std::move(name));
        if (o_.files.empty()) o_.files.emplace_back("-");
        if (o_.output && o_.files.size() > 1) usage_error("-o takes one input file");
        if (o_.output && o_.recursive) usage_error("-o and -r together");
        if (o_.output && o_.to_stdout) usage_error("-o and -c together");
        if (!memory_given_) o_.memory_limit = default_memory_limit();
        o_.encode = chosen_encoding();
        return o_;
    }

private:
    // `names` has one long name: the only way to give a flag a value is
    // "--name=VALUE", refused as an unknown option as getopt does. A flag met
    // without a value gives "true"; one with a value, its marked text.
    void flag(const std::string& names, std::function<void()> set) {
        app_.add_option(names, [this, names, set](const CLI::results_t& given) {
                refuse_unknown();
                if (given.back() != "true") {
                    const std::string long_name = names.substr(names.find("--"));
                    throw usage_fault("unknown option " + long_name + "=" + unmarked(given.back()));
                }
                set();
                return true;
            })
            ->expected(0)
            ->trigger_on_parse();
    }

    void value(const std::string& names, std::function<void(const std::string&)> set) {
        app_.add_option(names, [this, set](const CLI::results_t& given) {
                refuse_unknown();
                set(unmarked(given.back()));
                return true;
            })
            ->expected(1)
            ->trigger_on_parse();
    }

    bool options_ended() const {
        const auto held = app_.remaining();
        return std::find(held.begin(), held.end(), "--") != held.end();
    }

    // The message for the first unknown argument held back: a long option as
    // given ("--bogus=3"), or the first letter of short ones ("-x" of "-xd").
    std::optional<std::string> unknown() const {
        for (const std::string& arg : app_.remaining())
            if (arg != "--") return "unknown option " + (arg.rfind("--", 0) == 0 ? unmarked(arg) : arg.substr(0, 2));
        return std::nullopt;
    }

    void refuse_unknown() const {
        if (const auto message = unknown()) throw usage_fault(*message);
    }

    void set_threads(const std::string& v) {
        const auto n = ari::support::parse_size(v);
        if (!n || v.find_first_not_of("0123456789") != std::string::npos || *n > 1024)
            throw usage_fault("-T " + v + ": threads must be a number in 0..1024");
        o_.threads = static_cast<unsigned>(*n);
    }

    void set_block_size(const std::string& v) {
        const auto n = ari::support::parse_size(v);
        if (!n || !block_size_problem(*n).empty())
            throw usage_fault("-B " + v + ": block size must be 1..1G (suffixes K, M, G)");
        block_size_ = static_cast<std::uint32_t>(*n);
    }

    void set_memory(const std::string& v) {
        const auto n = ari::support::parse_memory_limit(v);
        if (!n || *n == 0) throw usage_fault("-M " + v + ": memory limit must be a size (e.g. 512M, 2G), N% or max");
        o_.memory_limit = *n == UINT64_MAX ? 0 : *n;
        memory_given_ = true;
    }

    void set_settings(const char* option, const std::string& v) {
        if (settings_) throw usage_fault("--variant/--set given twice");
        if (level_ || model_) throw usage_fault(std::string(option) + " with a level or --model (a version 1 frame has neither)");
        try {
            settings_ = ari::parse_settings(v);
        } catch (const ari::settings_error& e) {
            throw usage_fault(std::string(option) + ": " + e.what());
        }
    }

    void set_level(int level) {
        if (settings_) throw usage_fault("-" + std::to_string(level) + " with --variant/--set");
        level_ = level;
    }

    void set_model(const std::string& v) {
        if (settings_) throw usage_fault("--model with --variant/--set");
        try {
            model_ = ari::models::parse_model_choice(v);
        } catch (const ari::models::choice_error& e) {
            throw usage_fault("--model " + v + ": " + e.what());
        }
    }

    // A version 1 frame when exactly what it can say is asked for (seed
    // settings and no level or model), so that such files stay as arz has
    // always written them; otherwise the level's frame with what overrides it.
    encode_options chosen_encoding() const {
        encode_options e;
        if (settings_) {
            e.frame.settings = *settings_;
            e.frame.block_size = block_size_.value_or(DEFAULT_BLOCK_SIZE);
            e.frame.block_sorted = !no_bwt_;
            return e;
        }
        e = level_options(level_.value_or(DEFAULT_LEVEL));
        if (model_) e.frame.models = {*model_};
        if (block_size_) e.frame.block_size = *block_size_;
        if (no_bwt_) {
            e.frame.block_sorted = false;
            e.frame.parts = 1;
        }
        return e;
    }

    CLI::App app_;
    options o_;
    std::optional<ari::variant_settings> settings_;
    std::optional<int> level_;
    std::optional<ari::models::model_choice> model_;
    std::optional<std::uint32_t> block_size_;
    bool no_bwt_ = false;
    bool memory_given_ = false;
};

}  // namespace

options parse_command_line(int argc, char** argv) { return reader().read(argc, argv); }

}  // namespace arz::tool
