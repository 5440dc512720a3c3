// Writes the frame target's seed corpus (corpus/frame) and its constructed
// regression files (regression/frame) into the fuzz folder given as the
// argument. A regression file's name says how it must end: "ok." decodes,
// "error." is refused. Deterministic, like fuzz_make_corpus.
//
// Usage: fuzz_make_frame_corpus FUZZ_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <xxhash.h>

#include "arz/stream.hpp"
#include "models/model_choice.hpp"
#include "codec/little_endian.hpp"
#include "ari/settings_range.hpp"
#include "ari/settings_string.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// Every draw comes from a std::mt19937 started with seed, whose output sequence the C++ standard
// fixes, so the same n and seed give the same text everywhere. Changing the word list, or the % 8
// that matches its eight entries, changes every seed file built on it.
bytes words(std::size_t n, std::uint32_t seed) {
    static const char* const w[] = {"in ", "the ", "beginning ", "god ", "created ", "heaven ", "and ", "earth. "};
    std::mt19937 rng(seed);
    bytes out;
    while (out.size() < n) {
        // The size test inside the loop cuts the last word short, so the result is exactly n bytes
        // and never runs on to a word's end.
        for (const char* c = w[rng() % 8]; *c && out.size() < n; ++c) out.push_back(static_cast<std::uint8_t>(*c));
    }
    return out;
}

bytes noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    // Takes the top 8 bits of each 32-bit draw directly; a standard distribution's algorithm is
    // left to the library, so its bytes could differ between builds.
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

bytes frame(const bytes& content, std::uint32_t block_size, const char* settings = "adaptive", bool sorted = true) {
    arz::encode_options o;
    o.frame.block_size = block_size;
    o.frame.settings = ari::parse_settings(settings);
    o.frame.block_sorted = sorted;
    return arz::compress_bytes(content, o);
}

// A version 2 frame whose blocks are each coded with every model of
// `models` (the shortest kept).
bytes frame2(const bytes& content, std::uint32_t block_size, std::initializer_list<const char*> models,
             unsigned parts = arz::DEFAULT_PARTS, bool sorted = true) {
    arz::encode_options o;
    o.frame.version = 2;
    o.frame.block_size = block_size;
    o.frame.parts = sorted ? parts : 1;
    o.frame.block_sorted = sorted;
    for (const char* m : models) o.frame.models.push_back(ari::models::parse_model_choice(m));
    return arz::compress_bytes(content, o);
}

// Four letters in random order: order-0 counts code them shorter than a
// fast-adapting mtf does, so a frame of both picks each in turn.
bytes letters(std::size_t n, std::uint32_t seed) {
    bytes out = noise(n, seed);
    for (auto& b : out) b = static_cast<std::uint8_t>('a' + b % 4);
    return out;
}

// Takes a by value and appends to that copy, so passing good below leaves it intact for the next
// case.
bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Replaces a file of the same name. A failed open leaves the stream in a failed state, so the one
// test after the write reports that too.
void put(const fs::path& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_frame_corpus FUZZ_DIR\n");
        return 2;
    }
    const fs::path corpus = fs::path(argv[1]) / "corpus" / "frame";
    const fs::path regression = fs::path(argv[1]) / "regression" / "frame";
    fs::create_directories(corpus);
    fs::create_directories(regression);

    const bytes text = words(300, 1);
    const bytes mixed = cat(words(150, 2), noise(80, 3));
    put(corpus / "empty", frame({}, 100));
    put(corpus / "one_byte", frame({'A'}, 100));
    put(corpus / "text_three_blocks", frame(text, 100));
    put(corpus / "coded_and_stored", frame(mixed, 100));
    put(corpus / "order0_unsorted", frame(text, 128, "order0", false));
    put(corpus / "blend", frame(text, 4096, "blend"));
    put(corpus / "order1", frame(text, 64, "order1"));
    put(corpus / "custom_settings", frame(text, 200, "adaptive,target=25000,rate=1500,order1_limit=9000"));
    put(corpus / "two_frames", cat(frame(text, 100), frame(mixed, 50, "order1", false)));
    // Version 2: each family, pieces from 1 to 8, unsorted, mixed models.
    const bytes both = cat(words(2000, 4), letters(2000, 5));
    put(corpus / "v2_mtf", frame2(mixed, 100, {"mtf"}));
    put(corpus / "v2_cm", frame2(text, 150, {"cm"}));
    put(corpus / "v2_seed_increment", frame2(text, 120, {"seed:blend,increment=199"}));
    put(corpus / "v2_one_piece", frame2(text, 100, {"mtf:rate=4,slow_rate=8"}, 1));
    put(corpus / "v2_eight_pieces", frame2(text, 100, {"seed:order1"}, 8));
    put(corpus / "v2_unsorted", frame2(mixed, 64, {"mtf", "seed:order0"}, 1, false));
    put(corpus / "v2_mixed_models", frame2(both, 2000, {"seed:order0", "mtf:rate=1"}));
    put(corpus / "v1_then_v2", cat(frame(text, 100), frame2(text, 100, {"cm:sse=0"}, 2)));

    const bytes good = frame(mixed, 100);
    put(regression / "ok.two_frames_and_an_empty_one", cat(cat(good, frame({}, 7)), frame({'x', 'y'}, 1)));
    put(regression / "error.truncated_in_frame_end", bytes(good.begin(), good.end() - 3));
    put(regression / "error.truncated_in_first_payload", bytes(good.begin(), good.begin() + 60));
    put(regression / "error.trailing_byte", cat(good, {0}));
    put(regression / "error.trailing_magic", cat(good, {0x61, 0x72, 0x7A, 0x1A}));
    bytes flipped = good;
    flipped[flipped.size() - 30] ^= 4;
    put(regression / "error.flipped_payload_bit", flipped);
    // The range decoder ignores the coded stream's first byte; the block check does not.
    bytes first = good;
    first[arz::FRAME_HEADER_BYTES + arz::BLOCK_HEADER_BYTES + 4 + 4] ^= 1;
    put(regression / "error.first_coded_byte", first);

    // Headers whose check is valid but whose fields are not.
    arz::frame_params big;
    big.block_size = arz::MAX_BLOCK_SIZE;
    const auto big_header = arz::write_frame_header(big);
    put(regression / "error.block_size_over_the_cap", bytes(big_header.begin(), big_header.end()));
    arz::frame_params bad;
    bad.settings.adapt.adapt_rate = 5000;
    const auto bad_header = arz::write_frame_header(bad);
    put(regression / "error.settings_out_of_range", bytes(bad_header.begin(), bad_header.end()));

    // Blocks whose fields the frame does not allow, or that claim far more
    // payload than the stream holds.
    arz::frame_params p;
    p.block_size = 1u << 16;
    const auto header = arz::write_frame_header(p);
    struct block_case {
        const char* name;
        std::uint32_t raw, payload, index;
    };
    const block_case cases[] = {
        {"error.payload_beyond_the_stream", 1u << 16, (1u << 16) - 1, 1},
        {"error.raw_length_over_block_size", (1u << 16) + 1, 100, 1},
        {"error.index_past_the_block", 1000, 100, 1001},
        {"error.coded_not_shorter", 1000, 1000, 1},
    };
    for (const auto& c : cases) {
        bytes b(header.begin(), header.end());
        bytes block(arz::BLOCK_HEADER_BYTES + 4 + 50, 0);
        block[0] = arz::BLOCK_CODED;
        ari::put_le32(&block[1], c.raw);
        ari::put_le32(&block[5], c.payload);
        ari::put_le32(&block[9], c.index);
        put(regression / c.name, cat(b, block));
    }

    // Version 2: a table and blocks the reader must refuse, each with a
    // valid header check where the table is reached at all.
    const bytes v2 = frame2(both, 2000, {"seed:order0", "mtf:rate=1"});
    put(regression / "ok.v2_mixed_models_and_an_empty_frame", cat(v2, frame2({}, 10, {"cm"})));
    constexpr std::size_t v2_header = 13 + (1 + 4 + 1 + 8 * 4) + (1 + 3 + 1 + 3 * 4) + 4;
    const auto reseal = [&](bytes f) {
        ari::put_le32(&f[v2_header - 4], static_cast<std::uint32_t>(XXH3_64bits(f.data(), v2_header - 4)));
        return f;
    };
    bytes unknown = v2;
    unknown[14] = 'S';  // "Seed"
    put(regression / "error.v2_unknown_family", reseal(unknown));
    bytes range = v2;
    range[13 + 6 + 8 * 4 + 5] = 0;  // mtf's rate, 1..12
    put(regression / "error.v2_value_out_of_range", reseal(range));
    bytes parts = v2;
    parts[7] = 9;
    put(regression / "error.v2_nine_pieces", reseal(parts));
    bytes model = v2;
    model[v2_header + 9] = 2;
    put(regression / "error.v2_model_index_past_the_table", model);
    bytes row = v2;
    ari::put_le32(&row[v2_header + 14], 2001);
    put(regression / "error.v2_part_row_past_the_block", row);
    put(regression / "error.v2_truncated_in_the_table", bytes(v2.begin(), v2.begin() + 40));
    return 0;
}
