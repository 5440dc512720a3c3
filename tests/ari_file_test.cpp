/*
 * Tests the compressed file format and the calls that write and read it, under each of the
 * built-in settings. A file is a four-byte length, lowest byte first, followed by the range
 * coder's bytes. Some tests compare with fixed bytes or with a separate count of the coder's
 * shifts; others run the models and the coder directly, below the file calls. The rest cover
 * damaged files, buffers that are too small, settings at and beyond their limits, and the size
 * bound that callers use to allocate output.
 */
#include "ari/ari_file.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include <ari/ari.h>
#include "codec/byte_io.hpp"
#include "codec/coding_loop.hpp"
#include "codec/mix_model.hpp"
#include "ari/settings_range.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using test::all_settings;
using test::bytes;

TEST(AriFile, ExactFilesForTinyInputs) {
    // Nine bytes are the four of the length, all zero, and the five that the coder writes when it
    // is flushed.
    const bytes empty(9, 0x00);
    const bytes one{0x01, 0, 0, 0, 0x00, 0x41, 0, 0, 0, 0};
    for (const auto& [name, s] : all_settings) {
        EXPECT_EQ(ari_compress(s, bytes{}), empty) << name;
        EXPECT_EQ(ari_compress(s, bytes{0x41}), one) << name;
        const auto long_header = ari_compress(s, test::ascending(258));
        // 258 is 0x0102, so the length bytes 2, 1, 0, 0 show that the lowest byte comes first.
        EXPECT_EQ(bytes(long_header.begin(), long_header.begin() + 4), (bytes{2, 1, 0, 0})) << name;
    }
}

TEST(AriFile, ThreeBytesUnderEachProgram) {
    const bytes abc{0x61, 0x62, 0x63};
    // The length 3 is followed by eight coder bytes: five from the flush and three from shifts.
    // The settings pair up on this input, adaptive with order0 and blend with order1, so two
    // expected files serve all four calls.
    const bytes order0_like{3, 0, 0, 0, 0x00, 0x61, 0x63, 0x01, 0x35, 0xF7, 0x59, 0x00};
    const bytes order1_like{3, 0, 0, 0, 0x00, 0x61, 0x62, 0x62, 0xFF, 0x9E, 0x3B, 0x00};
    EXPECT_EQ(ari_compress(adaptive_settings, abc), order0_like);
    EXPECT_EQ(ari_compress(order0_settings, abc), order0_like);
    EXPECT_EQ(ari_compress(blend_settings, abc), order1_like);
    EXPECT_EQ(ari_compress(order1_settings, abc), order1_like);
}

TEST(AriFile, AscendingBytesPairUpThePrograms) {
    const bytes all = test::ascending(256);
    const auto adaptive = ari_compress(adaptive_settings, all);
    const auto blend = ari_compress(blend_settings, all);
    EXPECT_EQ(adaptive, ari_compress(order0_settings, all));
    EXPECT_EQ(blend, ari_compress(order1_settings, all));
    // Without this check the two equalities above would also hold if all four settings wrote the
    // same file.
    EXPECT_NE(adaptive, blend);
}

// The encoder's normalisation shifts, counted independently of the file.
std::uint64_t count_shifts(const variant_settings& s, const bytes& input) {
    // Codes the input as the file writer should, but into a sink that only counts. The model must
    // be reset with the same settings first, and the flush must come before the count is read.
    auto m = std::make_unique<mix_model>();
    model_reset(*m, s);
    range_encoder<counting_sink> enc{};
    for (const std::uint8_t b : input) encode_byte(*m, enc, b);
    rc_flush(enc);
    // Each shift accounts for one byte and the flush for five more. Callers rely on this to
    // predict a file of 4 + 5 + shifts bytes.
    EXPECT_EQ(enc.sink.count, 5 + enc.shifts);
    return enc.shifts;
}

TEST(AriFile, RoundTripsEveryInputUnderEverySetting) {
    auto inputs = test::generated_inputs();
    inputs.emplace_back("kjv768bwt", test::read_file(test::corpus_path()));
    // Stops the test early if the corpus file is missing or is not the expected one.
    ASSERT_EQ(inputs.back().second.size(), 768771u);
    for (const auto& [name, s] : all_settings) {
        for (const auto& [input_name, input] : inputs) {
            SCOPED_TRACE(std::string(name) + " / " + input_name);
            const auto coded = ari_compress(s, input);
            // 9 is the four-byte length plus the five flush bytes.
            EXPECT_EQ(coded.size(), 9 + count_shifts(s, input));
            EXPECT_EQ(ari_coded_size(s, input), coded.size());
            // The coder's first byte is zero for all these inputs, so real data starts at offset
            // 5.
            EXPECT_EQ(coded[4], 0x00);
            bytes restored(3, 0xAA);  // replaced, not appended to
            EXPECT_EQ(ari_decompress(s, coded, restored), decode_status::ok);
            EXPECT_EQ(restored, input);
        }
    }
}

// The caller's-buffer forms write the same bytes, stop at the buffer's end
// (the encoder still counting), and never touch a byte past it.
TEST(AriFile, IntoCallersBuffersGivesTheSameBytesAndStaysWithinThem) {
    constexpr std::size_t guard = 16;
    for (const auto& [name, s] : all_settings) {
        for (const auto& [input_name, input] : test::generated_inputs()) {
            SCOPED_TRACE(std::string(name) + " / " + input_name);
            const auto file = ari_compress(s, input);
            // The rooms are an exact fit, one byte short, an end inside the length field, and
            // nothing at all. Even an empty input gives nine bytes, so size() - 1 cannot wrap.
            for (const std::size_t room : {file.size(), file.size() - 1, std::size_t{3}, std::size_t{0}}) {
                bytes out(room + guard, 0xAA);
                // The return value is the full file size even when the room was too small. A
                // caller detects a cut file by comparing it with the room.
                EXPECT_EQ(ari_compress_into(s, input, std::span(out).first(room)), file.size());
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(room), file.begin()));
                EXPECT_EQ(bytes(out.end() - guard, out.end()), bytes(guard, 0xAA));
            }

            // The output buffer may be larger than the data; the bytes after the restored input
            // must keep their 0xAA.
            bytes restored(input.size() + guard, 0xAA);
            EXPECT_EQ(ari_decompress_into(s, file, restored), decode_status::ok);
            EXPECT_EQ(bytes(restored.begin(), restored.begin() + static_cast<long>(input.size())), input);
            EXPECT_EQ(bytes(restored.end() - guard, restored.end()), bytes(guard, 0xAA));
            bytes trailing = file;
            trailing.push_back(0x00);
            EXPECT_EQ(ari_decompress_into(s, trailing, restored), decode_status::trailing_bytes);
            EXPECT_EQ(bytes(restored.end() - guard, restored.end()), bytes(guard, 0xAA));
            // An empty input has no smaller buffer, and size() - 1 would wrap to a huge number.
            if (!input.empty()) {
                bytes small(input.size() - 1);
                // A buffer too small for the stored length is the caller's mistake and throws,
                // while a damaged file is reported through the status.
                EXPECT_THROW((void)ari_decompress_into(s, file, small), std::length_error);
            }
            EXPECT_EQ(ari_decompress_into(s, std::span(file).first(3), restored), decode_status::short_header);
        }
    }
}

// Runs an encoder's model and a decoder's side by side. The encoder's side needs no range coder:
// model_mix and model_update are called directly, while decode_byte does the same work inside. Any
// difference in totals, frequencies or weight would make later bytes decode wrongly.
TEST(AriFile, DecoderSeesTheEncodersModelAtEveryStep) {
    const bytes input = test::weight_clamps();
    for (const auto& [name, s] : all_settings) {
        const auto coded = ari_compress(s, input);
        auto enc_model = std::make_unique<mix_model>();
        auto dec_model = std::make_unique<mix_model>();
        model_reset(*enc_model, s);
        model_reset(*dec_model, s);
        // The source starts after the four-byte length, which the range coder does not know about.
        // rc_start_decode must then take in the first bytes before any byte can be decoded.
        range_decoder<span_source> dec{.source = span_source{std::span(coded).subspan(4)}};
        rc_start_decode(dec);
        for (const std::uint8_t b : input) {
            // Mixing comes before the update because the decoder has to form the same frequencies
            // before it knows b.
            model_mix(*enc_model);
            model_update(*enc_model, b);
            std::uint8_t got = 0;
            // ASSERT rather than EXPECT: after the first difference the two models have parted,
            // and later comparisons would say nothing new.
            ASSERT_TRUE(decode_byte(*dec_model, dec, got)) << name;
            ASSERT_EQ(got, b) << name;
            ASSERT_EQ(dec_model->mixed_total, enc_model->mixed_total) << name;
            ASSERT_TRUE(std::equal(std::begin(dec_model->mixed_freqs),
                                   std::end(dec_model->mixed_freqs),
                                   std::begin(enc_model->mixed_freqs)));
            ASSERT_EQ(dec_model->weight, enc_model->weight) << name;
        }
        // Decoding uses up the flush bytes too. This is what lets the file reader treat any
        // leftover byte as trailing.
        EXPECT_EQ(dec.source.remaining(), 0u);
    }
}

TEST(AriFile, DamagedStreamsAreReported) {
    const bytes input = test::runs_and_noise(20000, 5);
    for (const auto& [name, s] : all_settings) {
        SCOPED_TRACE(name);
        const auto good = ari_compress(s, input);
        bytes out;

        for (std::size_t n = 0; n < 4; ++n)
            EXPECT_EQ(ari_decompress(s, bytes(good.begin(), good.begin() + static_cast<long>(n)), out),
                      decode_status::short_header);

        // Losing even the last flush byte is noticed, because the decoder reads up to the very end
        // of a good file.
        bytes truncated(good.begin(), good.end() - 1);
        EXPECT_EQ(ari_decompress(s, truncated, out), decode_status::read_past_end);

        bytes trailing = good;
        trailing.push_back(0x00);
        EXPECT_EQ(ari_decompress(s, trailing, out), decode_status::trailing_bytes);
        // The extra byte is found after decoding, so the output is already complete when the error
        // is returned.
        EXPECT_EQ(out, input);

        // code = range = 0xFFFFFFFF gives a target equal to the total.
        const bytes beyond{1, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(ari_decompress(s, beyond, out), decode_status::target_out_of_range);
        // out still held the 20000 bytes of the case before, so an empty result shows that old
        // content is cleared on this failure too.
        EXPECT_TRUE(out.empty());

        // A length field far beyond the data stops at the first read past the end.
        bytes overlong = good;
        overlong[0] = overlong[1] = overlong[2] = overlong[3] = 0xFF;
        const auto status = ari_decompress(s, overlong, out);
        // Once the real data is used up, the decoder works on meaningless bits. Depending on the
        // settings, it either meets an impossible target or runs out of bytes first.
        EXPECT_TRUE(status == decode_status::read_past_end ||
                    status == decode_status::target_out_of_range);
        // The length field now claims 4294967295 bytes, so the output must grow with what is
        // decoded and not be filled to the claimed size.
        EXPECT_LT(out.size(), 100 * good.size());

        // Fewer than the five start bytes.
        EXPECT_EQ(ari_decompress(s, bytes{0, 0, 0, 0, 0, 0}, out), decode_status::read_past_end);
    }
}

TEST(AriFile, RefusesInputsBeyondTheLengthField) {
    // A span of 2^32 bytes that is never read: the size check comes first.
    const std::uint8_t one = 0;
    // The largest length that fits in four bytes is 2^32 - 1, so this is the smallest size to be
    // refused.
    const std::span<const std::uint8_t> huge(&one, std::size_t{1} << 32);
    EXPECT_THROW((void)ari_compress(adaptive_settings, huge), std::length_error);
    EXPECT_THROW((void)ari_coded_size(adaptive_settings, huge), std::length_error);
}

// Each settings one step outside a range, named by the field the message
// must name; the edges just inside must code and decode.
TEST(AriFile, RefusesSettingsOutsideTheExactRanges) {
    // Changes one thing in a copy of adaptive_settings, so that a refusal can be traced to the
    // named field.
    const auto with = [](auto change) {
        variant_settings s = adaptive_settings;
        change(s);
        return s;
    };
    // The limit on the rate depends on the dead zone, so the rate is tested against max_rate of
    // the dead zone in use. In the last entry, a rate of 2 is too high for a dead zone of 0.
    const struct {
        const char* field;
        variant_settings settings;
    } outside[] = {
        {"initial_weight", with([](variant_settings& s) { s.initial_weight = WEIGHT_ONE + 1; })},
        {"order0_limit", with([](variant_settings& s) { s.order0_limit = MIN_LIMIT - 1; })},
        {"order0_limit", with([](variant_settings& s) { s.order0_limit = MAX_LIMIT + 1; })},
        {"order1_limit", with([](variant_settings& s) { s.order1_limit = MIN_LIMIT - 1; })},
        {"order1_limit", with([](variant_settings& s) { s.order1_limit = MAX_LIMIT + 1; })},
        {"target", with([](variant_settings& s) { s.adapt.target_prob = -1; })},
        {"target", with([](variant_settings& s) { s.adapt.target_prob = MAX_TARGET + 1; })},
        {"dead_zone", with([](variant_settings& s) { s.adapt.dead_zone = -1; })},
        {"dead_zone", with([](variant_settings& s) { s.adapt.dead_zone = MAX_DEAD_ZONE + 1; })},
        {"rate", with([](variant_settings& s) { s.adapt.adapt_rate = -1; })},
        {"rate", with([](variant_settings& s) { s.adapt.adapt_rate = max_rate(DEAD_ZONE) + 1; })},
        // Checked when the weight does not adapt too.
        {"rate", with([](variant_settings& s) { s.adaptive = false; s.adapt = {TARGET_PROB, 2, 0}; })},
    };
    const bytes input = test::runs_and_noise(3000, 7);
    const auto good = ari_compress(adaptive_settings, input);
    for (const auto& c : outside) {
        SCOPED_TRACE(c.field);
        const auto names_field = [&](const settings_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(std::string(c.field) + " must be in"), std::string::npos) << what;
        };
        // A try block is used because the message has to be examined, which EXPECT_THROW does not
        // allow.
        try {
            (void)ari_compress(c.settings, input);
            ADD_FAILURE() << "ari_compress accepted the settings";
        } catch (const settings_error& e) {
            names_field(e);
        }
        EXPECT_THROW((void)ari_coded_size(c.settings, input), settings_error);
        bytes out{1, 2, 3};
        EXPECT_THROW((void)ari_decompress(c.settings, good, out), settings_error);
        // The settings are checked before the output is touched, so the caller's bytes survive the
        // exception.
        EXPECT_EQ(out, (bytes{1, 2, 3}));
    }

    // The first two entries put the fields at opposite ends of their ranges, each with the highest
    // rate its dead zone allows. The last has a fixed weight, whose adapt fields must still be
    // valid.
    const variant_settings inside[] = {
        {WEIGHT_ONE, true, MIN_LIMIT, MAX_LIMIT, {MAX_TARGET, max_rate(0), 0}},
        {0, true, MAX_LIMIT, MIN_LIMIT, {0, MAX_RATE, MAX_DEAD_ZONE}},
        {19646, false, MAX_LIMIT, MAX_LIMIT, {0, max_rate(DEAD_ZONE), DEAD_ZONE}},
    };
    for (const auto& s : inside) {
        const auto ari = ari_compress(s, input);
        EXPECT_EQ(ari_coded_size(s, input), ari.size());
        bytes out;
        EXPECT_EQ(ari_decompress(s, ari, out), decode_status::ok);
        EXPECT_EQ(out, input);
    }
}

// ARI_COMPRESS_BOUND against the coder at its costliest: every symbol of
// frequency 1 in the largest total the exact ranges allow (2^16), so each
// costs 16 bits plus the rounding loss that the bound allows for.
TEST(AriFile, CompressBoundHoldsAtTheCoderWorstCase) {
    // With a total of 65536, a symbol of frequency 1 costs log2(65536) = 16 bits, or two bytes.
    // The 200000 symbols therefore need at least 400000 bytes, which is the lower check below.
    constexpr std::uint32_t total = MAX_LIMIT + 1;
    constexpr std::uint64_t n = 200000;
    std::mt19937 rng(11);
    // The position of the symbol within the total affects rounding and carries, so both ends and
    // random places are tried. The highest pick, total - 1, plus its frequency of 1 just reaches
    // the total.
    const struct {
        const char* name;
        std::uint32_t (*cum)(std::mt19937&);
    } picks[] = {
        {"lowest", [](std::mt19937&) { return 0u; }},
        {"highest", [](std::mt19937&) { return total - 1; }},
        {"random", [](std::mt19937& r) { return static_cast<std::uint32_t>(r() % total); }},
    };
    for (const auto& p : picks) {
        range_encoder<counting_sink> enc{};
        for (std::uint64_t i = 0; i < n; ++i) rc_encode(enc, p.cum(rng), 1, total);
        rc_flush(enc);
        // The sink sees the coder's bytes alone, so the length field is added before comparing
        // with a bound on whole files.
        const std::uint64_t file = ARI_HEADER_BYTES + enc.sink.count;
        EXPECT_GE(file, 2 * n) << p.name;  // the case is as costly as claimed
        EXPECT_LE(file, ARI_COMPRESS_BOUND(n)) << p.name;
    }
    for (const auto& [name, s] : all_settings)
        for (const std::size_t size : {0u, 1u, 255u, 5000u}) {
            // Random bytes hardly compress, so they bring real files close to the bound.
            const auto random = test::uniform_random(size, 3);
            EXPECT_LE(ari_coded_size(s, random), ari_compress_bound(size)) << name << " " << size;
        }
    // An empty input still needs room for its nine-byte file, so the bound cannot be zero here.
    EXPECT_EQ(ari_compress_bound(0), 16u);
    EXPECT_EQ(ari_compress_bound(1000), ARI_COMPRESS_BOUND(1000u));
    // Zero means that the size cannot be compressed at all. It cannot be mistaken for a real
    // bound, since even an empty input gives 16.
    EXPECT_EQ(ari_compress_bound(std::size_t{ARI_MAX_INPUT_SIZE} + 1), 0u);
}

}  // namespace
}  // namespace ari
