// Writes the seed corpus (corpus/decode, corpus/round_trip, corpus/model)
// and the constructed regression files (regression/decode, regression/round_trip)
// into the fuzz folder given as the argument. Deterministic: mt19937's
// sequence is fixed by the standard. Files that fuzzing found are added by
// hand and are not written here.
//
// Usage: fuzz_make_corpus FUZZ_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ari/ari_file.hpp"
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/model_path.hpp"
#include "codec/mix_model.hpp"
#include "decode_target.hpp"
#include "model_input.hpp"
#include "fuzz_support.hpp"

namespace ari::fuzz {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// Runs over a small alphabet broken by random stretches.
bytes runs_and_noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out;
    while (out.size() < n) {
        const std::uint32_t kind = rng() % 4;
        const std::size_t len = 1 + rng() % (kind == 0 ? 300 : 20);
        const auto b = static_cast<std::uint8_t>("etaoin shrdlu"[rng() % 13]);
        for (std::size_t i = 0; i < len && out.size() < n; ++i)
            out.push_back(kind == 3 ? static_cast<std::uint8_t>(rng()) : b);
    }
    return out;
}

bytes uniform(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

bytes ascending(std::size_t n) {
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

// Alternating pair then noise: drives the adaptive weight to both ends.
bytes weight_swing() {
    bytes out;
    for (int i = 0; i < 1200; ++i) out.push_back(i % 2 ? 'x' : 'y');
    const bytes noise = uniform(400, 3);
    out.insert(out.end(), noise.begin(), noise.end());
    return out;
}

// Whether encoding `input` ever carries into held 0xFF bytes: the rarest
// path of the coder. Mirrors encode_byte to see low before the addition.
bool carries_over_pending(const variant_settings& s, const bytes& input) {
    const auto m = std::make_unique<mix_model>();
    model_reset(*m, s);
    range_encoder<counting_sink> enc{};
    for (const std::uint8_t b : input) {
        const std::uint32_t total = model_mix(*m);
        const auto r = model_cumulative(*m, b);
        const auto lower = static_cast<std::uint32_t>(std::uint64_t{enc.range} * r.cum / total) + 1u;
        if (enc.pending > 0 && static_cast<std::uint32_t>(enc.low + lower) < enc.low) return true;
        rc_encode(enc, r.cum, r.upper - r.cum, total);
        model_update(*m, b);
    }
    return false;
}

bytes find_carry_input(const variant_settings& s) {
    for (std::uint32_t seed = 1;; ++seed) {
        bytes input = seed % 2 ? uniform(300, seed) : runs_and_noise(600, seed);
        if (carries_over_pending(s, input)) return input;
    }
}

void write(const fs::path& path, const bytes& data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

bytes with_selector(std::size_t settings_index, bytes ari) {
    ari.insert(ari.begin(), static_cast<std::uint8_t>(settings_index));
    return ari;
}

// Files whose ending is not fixed by construction are named by the decode
// target's outcome; the regression test then pins it.
std::string outcome_name(const bytes& input) {
    const auto status = run_decode_target(input);
    if (!status) return "capped";
    switch (*status) {
        case decode_status::ok: return "ok";
        case decode_status::short_header: return "short_header";
        case decode_status::target_out_of_range: return "target_out_of_range";
        case decode_status::read_past_end: return "read_past_end";
        case decode_status::trailing_bytes: return "trailing_bytes";
    }
    return "unknown";
}

// Model seeds, each on both kernels: the built-in settings, and custom ones
// with the smallest limits (a halving at almost every step), the largest,
// weights that clamp at 0 and 32768, and a weight step at full rate.
void make_model_corpus(const fs::path& dir) {
    const bytes mixed = runs_and_noise(3000, 6);
    for (std::uint8_t i = 0; i < builtin_variants.size(); ++i)
        for (const std::uint8_t kernel : {std::uint8_t{0}, MODEL_AVX2})
            write(dir / "corpus/model" / (std::string(builtin_variants[i].name) + (kernel ? "_avx2" : "_portable")),
                  model_input(static_cast<std::uint8_t>(i | kernel), {}, mixed));
    const std::uint8_t custom = MODEL_CUSTOM | MODEL_ADAPTIVE;
    const struct {
        const char* name;
        std::uint8_t flags;
        variant_settings s;
        bytes payload;
    } seeds[] = {
        {"smallest_limits_run", custom, {16384, true, 256, 256, {30000, 3000, 1800}}, bytes(1500, 'a')},
        {"small_limits_mixed", custom, {100, true, 300, 257, {24959, 4454, 2226}}, mixed},
        {"largest_limits_ascending", MODEL_CUSTOM, {12345, false, FAST_MAX_LIMIT, FAST_MAX_LIMIT, {}}, ascending(256)},
        {"weight_clamps", custom, {16384, true, 600, 700, {30000, 4454, 2226}}, weight_swing()},
        {"weight_low_target", custom, {32767, true, 2000, 1000, {0, 9000, 8000}}, weight_swing()},
        {"uniform_one_below_one", MODEL_CUSTOM, {32767, false, 400, 500, {}}, uniform(1200, 7)},
        // Counts that grow by more than one: the tuned blend, and the
        // largest increment beside the smallest limits (halving every step).
        {"increment_199_mixed", MODEL_CUSTOM | MODEL_INCREMENT, {8228, false, 4210, 24668, {}, 199}, mixed},
        {"increment_largest_run", custom | MODEL_INCREMENT, {16384, true, 256, 256, {30000, 3000, 1800}, 16255},
         bytes(1500, 'a')},
    };
    for (const auto& seed : seeds)
        for (const std::uint8_t kernel : {std::uint8_t{0}, MODEL_AVX2})
            write(dir / "corpus/model" / (std::string(seed.name) + (kernel ? "_avx2" : "_portable")),
                  model_input(static_cast<std::uint8_t>(seed.flags | kernel), seed.s, seed.payload));

    // The layout's edges, and the weight step at the largest rate each dead
    // zone allows, from weight 0 toward target 32768 (where an overflow of
    // (ideal - weight) * rate would be near).
    write(dir / "regression/model/empty", {});
    write(dir / "regression/model/custom_header_cut", {MODEL_CUSTOM | MODEL_ADAPTIVE, 0x10, 0x00, 0x20});
    for (const std::int32_t d : {0, 2226, 16383}) {
        const variant_settings bound{0, true, 256, 256, {32768, max_adapt_rate(d), d}};
        write(dir / "regression/model" / ("rate_bound_dead_zone_" + std::to_string(d)),
              model_input(custom, bound, runs_and_noise(800, 8)));
    }
}

void make_all(const fs::path& dir) {
    make_model_corpus(dir);
    const std::vector<std::pair<std::string, bytes>> inputs = {
        {"empty", {}},
        {"one_byte", {0x41}},
        {"ascending_256", ascending(256)},
        {"run_3000", bytes(3000, 'a')},  // both tables halve
        {"weight_swing", weight_swing()},
        {"runs_and_noise", runs_and_noise(3000, 1)},
        {"uniform_600", uniform(600, 2)},
    };
    for (const auto& [name, input] : inputs) write(dir / "corpus/round_trip" / name, input);

    write(dir / "regression/decode/short_header.empty", {});
    for (std::size_t i = 0; i < builtin_variants.size(); ++i) {
        const variant_settings& s = builtin_variants[i].settings;
        const std::string tag(builtin_variants[i].name);
        for (const auto& [name, input] : inputs)
            write(dir / "corpus/decode" / (tag + "_" + name), with_selector(i, ari_compress(s, input)));

        const bytes carry = find_carry_input(s);
        write(dir / "regression/round_trip" / ("carry_over_pending_" + tag), carry);
        write(dir / "regression/decode" / ("ok.carry_over_pending_" + tag),
              with_selector(i, ari_compress(s, carry)));

        const bytes good = ari_compress(s, runs_and_noise(3000, 4));
        const auto reg = [&](const std::string& status, const std::string& what, bytes ari) {
            write(dir / "regression/decode" / (status + "." + what + "_" + tag),
                  with_selector(i, std::move(ari)));
        };
        reg("ok", "valid", good);
        reg("short_header", "three_bytes", bytes(good.begin(), good.begin() + 3));
        reg("read_past_end", "no_start_bytes", {0, 0, 0, 0, 0x00, 0x12, 0x34});
        reg("read_past_end", "truncated_last", bytes(good.begin(), good.end() - 1));
        reg("read_past_end", "truncated_half", bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
        bytes extra = good;
        extra.push_back(0x00);
        reg("trailing_bytes", "extra_byte", extra);
        // code = range = 0xFFFFFFFF: the first target equals the total.
        reg("target_out_of_range", "code_at_range", {1, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        reg("capped", "run_70000", ari_compress(s, bytes(70000, 0)));

        bytes overlong = good;
        overlong[0] = overlong[1] = overlong[2] = overlong[3] = 0xFF;
        reg(outcome_name(with_selector(i, overlong)), "length_ffffffff", overlong);
        bytes longer = good;
        longer[0] = static_cast<std::uint8_t>(longer[0] + 1);  // one symbol more than coded
        reg(outcome_name(with_selector(i, longer)), "length_plus_one", longer);
        bytes flipped = good;
        flipped[flipped.size() / 2] ^= 0x55;
        reg(outcome_name(with_selector(i, flipped)), "flipped_middle", flipped);
        // The first flipped byte that throws the coded value out of the table.
        for (std::size_t k = 5; k < good.size(); ++k) {
            bytes flipped_k = good;
            flipped_k[k] ^= 0xFF;
            if (run_decode_target(with_selector(i, flipped_k)) == decode_status::target_out_of_range) {
                reg("target_out_of_range", "flipped_byte_" + std::to_string(k), flipped_k);
                break;
            }
        }
        bytes flipped_last = good;
        flipped_last.back() ^= 0x01;
        reg(outcome_name(with_selector(i, flipped_last)), "flipped_last", flipped_last);
    }
}

}  // namespace
}  // namespace ari::fuzz

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus FUZZ_DIR\n");
        return 2;
    }
    ari::fuzz::make_all(argv[1]);
    return 0;
}
