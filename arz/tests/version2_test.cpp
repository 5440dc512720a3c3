// Version 2 frames: every level on the edge inputs, alone and in a row; the
// blocks of one frame coded by different models; the encoder keeping each
// block's shortest model; files of version 1 decoding and written as they
// always were; damage to every field version 2 added; memory refused before
// a payload is read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ari/settings_string.hpp"
#include "bwt/block_sort.hpp"
#include "test_inputs.hpp"
#include "version2_frames.hpp"

namespace arz::test {
namespace {

bytes read_data(const std::string& name) {
    std::ifstream in(std::string(ARZ_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

bytes cat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::pair<std::string, bytes>> edge_inputs() {
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"one zero byte", {0x00}},  // mtf codes it in no bytes: the block is stored
        {"a run", ari::test::repeat('a', 5000)},
        {"all 256 values", ari::test::ascending(1024)},
        {"random", ari::test::uniform_random(20000, 1)},
        {"runs", ari::test::runs_and_noise(30000, 2)},
    };
}

TEST(ArzLevels, EveryLevelRoundTripsTheEdgeInputsAloneAndInARow) {
    for (int level = MIN_LEVEL; level <= MAX_LEVEL; ++level) {
        // The level as it is, and in blocks small enough for every input
        // to span several, on several threads.
        for (const std::uint32_t block : {0u, 700u}) {
            encode_options o = level_options(level);
            if (block != 0) {
                o.frame.block_size = block;
                o.threads = 3;
            }
            SCOPED_TRACE("level " + std::to_string(level) + ", block size " + std::to_string(o.frame.block_size));
            bytes all_frames, all_inputs;
            for (const auto& [name, input] : edge_inputs()) {
                SCOPED_TRACE(name);
                const bytes frame = compress_bytes(input, o);
                EXPECT_EQ(decompress_bytes(frame, decoding(o.threads)), input);
                const auto f = listing(frame).at(0);
                EXPECT_EQ(f.params.version, 2);
                EXPECT_EQ(f.params.parts, DEFAULT_PARTS);
                all_frames = cat(all_frames, frame);
                all_inputs = cat(all_inputs, input);
            }
            EXPECT_EQ(decompress_bytes(all_frames, decoding(2)), all_inputs);
            EXPECT_EQ(listing(all_frames).size(), edge_inputs().size());
        }
    }
    EXPECT_THROW(level_options(MIN_LEVEL - 1), std::invalid_argument);
    EXPECT_THROW(level_options(MAX_LEVEL + 1), std::invalid_argument);
}

TEST(ArzLevels, ModelOptionsTakeAnyFamilyAndRefuseWhatCannotBeCoded) {
    const bytes input = text_like(3000, 5);
    for (const char* model : {"seed", "seed:blend,increment=199", "mtf:rate=4,slow_rate=8", "cm:sse=0"}) {
        SCOPED_TRACE(model);
        const encode_options o = model_options(model, 1000);
        const bytes frame = compress_bytes(input, o);
        EXPECT_EQ(decompress_bytes(frame), input);
        const auto f = listing(frame).at(0);
        ASSERT_EQ(f.params.models.size(), 1u);
        EXPECT_EQ(ari::models::format_model_choice(f.params.models[0]), model);
        EXPECT_EQ(f.params.block_size, 1000u);
    }
    EXPECT_THROW(model_options("nope"), std::invalid_argument);
    EXPECT_THROW(model_options("mtf:rate=99"), std::invalid_argument);
    EXPECT_THROW(model_options("mtf", 0), std::invalid_argument);
}

// Blocks coded by hand, each by another model of the table, as another
// encoder may choose them: the decoder follows each block's index.
TEST(ArzVersion2, BlocksOfOneFrameMayEachUseAnotherModel) {
    frame_params p = model_options("seed:blend", 1000).frame;
    p.models.push_back(ari::models::parse_model_choice("mtf"));
    p.models.push_back(ari::models::parse_model_choice("cm"));
    const bytes input = text_like(3000, 9);
    bytes frame = write_frame_header(p);
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::span<const std::uint8_t> raw(input.data() + 1000 * i, 1000);
        const ari::bwt::bwt_result sorted = ari::bwt::forward_bwt(raw, p.parts);
        const auto& m = p.models[i];
        const bytes payload = m.fam->encode(sorted.data, m.settings);
        block_header h;
        h.raw_length = 1000;
        h.payload_length = static_cast<std::uint32_t>(payload.size());
        h.model = i;
        h.primary_index = sorted.primary_index;
        std::copy(sorted.part_rows.begin(), sorted.part_rows.end(), h.part_rows.begin());
        h.checksum = checksum(raw);
        std::uint8_t header[MAX_BLOCK_HEADER_BYTES];
        frame.insert(frame.end(), header, header + write_block_header(p, h, payload, header));
        frame = cat(frame, payload);
    }
    const auto end = write_frame_end({input.size(), checksum(input)});
    frame.insert(frame.end(), end.begin(), end.end());
    for (const unsigned threads : {1u, 3u}) EXPECT_EQ(decompress_bytes(frame, decoding(threads)), input);
    const auto f = listing(frame).at(0);
    ASSERT_EQ(f.blocks.size(), 3u);
    for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(f.blocks[i].model, i);
}

// With several models the encoder codes each block with all of them and
// keeps the shortest, on any thread count.
TEST(ArzVersion2, EncoderKeepsEachBlocksShortestModel) {
    encode_options o = model_options("seed:order0", 2000);
    o.frame.models.push_back(ari::models::parse_model_choice("mtf:rate=1"));
    // Text, where mtf wins, and bytes of four values in random order, where
    // order-0 counts do against an mtf that adapts this fast; each block
    // long enough to be coded.
    bytes input = text_like(4000, 3);
    for (const std::uint8_t b : ari::test::uniform_random(4000, 8)) input.push_back(static_cast<std::uint8_t>('a' + b % 4));
    std::vector<std::uint8_t> chosen;
    for (const unsigned threads : {1u, 4u}) {
        o.threads = threads;
        const bytes frame = compress_bytes(input, o);
        EXPECT_EQ(decompress_bytes(frame), input);
        const auto f = listing(frame).at(0);
        ASSERT_EQ(f.blocks.size(), 4u);
        chosen.clear();
        for (std::size_t b = 0; b < 4; ++b) {
            const std::span<const std::uint8_t> raw(input.data() + 2000 * b, 2000);
            const bytes sorted = ari::bwt::forward_bwt(raw).data;
            std::size_t shortest = SIZE_MAX;
            for (const auto& m : o.frame.models) shortest = std::min(shortest, m.fam->encode(sorted, m.settings).size());
            EXPECT_EQ(f.blocks[b].type, BLOCK_CODED);
            EXPECT_EQ(f.blocks[b].payload_length, shortest) << "block " << b;
            chosen.push_back(f.blocks[b].model);
        }
    }
    EXPECT_EQ(chosen, (std::vector<std::uint8_t>{1, 1, 0, 0}));
}

// The worked example of docs/arz-format.md's version 2, kept as written: it
// must keep decoding to the fields the document reads off it, and the
// encoder still writes it.
TEST(ArzVersion2, DocumentedExampleStillDecodes) {
    const bytes file = read_data("to_be_v2.arz");
    ASSERT_EQ(file.size(), 173u);
    std::string text;
    for (int i = 0; i < 6; ++i) text += "to be or not to be; ";
    const bytes content(text.begin(), text.end());
    EXPECT_EQ(decompress_bytes(file), content);
    const auto f = listing(file).at(0);
    EXPECT_EQ(f.params.version, 2);
    EXPECT_EQ(f.params.parts, 4u);
    ASSERT_EQ(f.params.models.size(), 1u);
    EXPECT_EQ(ari::models::format_model_choice(f.params.models[0]), "mtf");
    ASSERT_EQ(f.blocks.size(), 2u);
    EXPECT_EQ(f.blocks[0].payload_length, 28u);
    EXPECT_EQ(f.blocks[0].primary_index, 95u);
    EXPECT_EQ(f.blocks[0].part_rows[0], 20u);
    EXPECT_EQ(f.blocks[0].part_rows[1], 78u);
    EXPECT_EQ(f.blocks[0].part_rows[2], 8u);
    EXPECT_EQ(f.blocks[1].raw_length, 20u);
    // Written when arz sorted in 4 pieces by default (8 now).
    encode_options o = model_options("mtf", 100);
    o.frame.parts = 4;
    EXPECT_EQ(compress_bytes(content, o), file);
}

struct v1_file {
    const char* name;
    bytes content;
    std::vector<encode_options> frames;  // how today's arz wrote it, frame by frame
};

TEST(ArzVersion1, FilesWrittenBeforeVersion2DecodeAndAreWrittenAgainByteForByte) {
    const bytes sample = read_data("v1_sample.txt");
    ASSERT_EQ(sample.size(), 2500u);
    const v1_file files[] = {
        {"v1_blend_nobwt.arz", sample, {encoding(1000, 1, ari::blend_settings, false)}},
        {"v1_frames.arz",
         cat(sample, sample),
         {encoding(700, 1, ari::parse_settings("adaptive,rate=1500")), encoding(DEFAULT_BLOCK_SIZE),
          encoding(2500, 1, ari::order1_settings)}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const bytes stored = read_data(file.name);
        for (const unsigned threads : {1u, 3u}) EXPECT_EQ(decompress_bytes(stored, decoding(threads)), file.content);
        const auto frames = listing(stored);
        ASSERT_EQ(frames.size(), file.frames.size());
        bytes written;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].params.version, 1);
            // Each frame holds the whole sample or nothing.
            const std::span<const std::uint8_t> content(sample.data(), frames[i].content_size);
            written = cat(written, compress_bytes(content, file.frames[i]));
        }
        EXPECT_EQ(written, stored);
    }
}

TEST(ArzVersion2, DamageToEveryNewFieldIsRefusedAndNamed) {
    const small_v2_frame s;
    const auto f = listing(s.frame).at(0);
    ASSERT_EQ(f.blocks.size(), 3u);
    ASSERT_EQ(f.blocks[0].type, BLOCK_CODED);
    ASSERT_EQ(f.blocks[0].raw_length, 100u);
    ASSERT_EQ(f.blocks[2].type, BLOCK_STORED);
    ASSERT_EQ(write_frame_header(f.params).size(), small_v2_frame::HEADER);
    for (const auto& c : v2_damage_cases()) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.field) + ", threads " + std::to_string(threads));
            span_byte_source in(c.frame);
            vector_byte_sink out;
            try {
                decompress_stream(in, out, decoding(threads));
                ADD_FAILURE() << "decoded";
            } catch (const format_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_TRUE(out.data.empty());
        }
    }
}

TEST(ArzVersion2, EveryTruncationIsAnError) {
    const small_v2_frame s;
    for (std::size_t n = 0; n < s.frame.size(); ++n)
        EXPECT_NE(decode_error(std::span<const std::uint8_t>(s.frame.data(), n)), "") << n << " bytes";
}

// A block's need, with its models' tables, is refused before its payload
// is read; the bound grows with the tables of the frame's largest model.
TEST(ArzVersion2, MemoryOfTheModelsCountsAndIsCheckedBeforeThePayload) {
    const frame_params mtf = model_options("mtf", 1u << 20).frame;
    const frame_params cm = model_options("cm", 1u << 20).frame;
    EXPECT_GT(memory_bound(4, 1u << 20, cm), memory_bound(4, 1u << 20, mtf));
    EXPECT_EQ(memory_bound(4, 1u << 20, cm) - memory_bound(4, 1u << 20, mtf),
              4 * (model_table_bytes(cm) - model_table_bytes(mtf)));
    EXPECT_GE(memory_bound(1, 1u << 20, mtf), memory_bound(1, 1u << 20));

    frame_params big = cm;
    big.block_size = MAX_BLOCK_SIZE;
    bytes stream = write_frame_header(big);
    bytes block(block_header_bytes(big, BLOCK_CODED), 0);
    block[0] = BLOCK_CODED;
    ari::put_le32(&block[1], MAX_BLOCK_SIZE);
    ari::put_le32(&block[5], 100);
    ari::put_le32(&block[10], 1);
    for (std::size_t k = 0; k + 1 < big.parts; ++k) ari::put_le32(&block[14 + 4 * k], 1);
    stream = cat(stream, block);  // and no payload at all
    decode_options limited;
    limited.memory_limit = 256u << 20;
    EXPECT_THROW(decompress_bytes(stream, limited), memory_limit_error);
    EXPECT_NE(decode_error(stream).find("truncated"), std::string::npos);
}

TEST(ArzVersion2, EncoderRefusesFramesItCannotWrite) {
    const bytes input = text_like(100, 1);
    encode_options o = model_options("mtf", 1000);
    struct refusal {
        const char* what;
        void (*edit)(frame_params&);
    };
    const refusal cases[] = {
        {"no model", [](frame_params& p) { p.models.clear(); }},
        {"17 models", [](frame_params& p) { p.models.resize(17, p.models[0]); }},
        {"parts 0", [](frame_params& p) { p.parts = 0; }},
        {"parts 9", [](frame_params& p) { p.parts = 9; }},
        {"parts without sorting", [](frame_params& p) { p.block_sorted = false; }},
        {"a value out of range", [](frame_params& p) { p.models[0].settings[0] = 99; }},
        {"a value missing", [](frame_params& p) { p.models[0].settings.pop_back(); }},
        {"version 3", [](frame_params& p) { p.version = 3; }},
    };
    for (const auto& c : cases) {
        encode_options bad = o;
        c.edit(bad.frame);
        EXPECT_NE(frame_problem(bad.frame), "") << c.what;
        EXPECT_THROW(compress_bytes(input, bad), std::invalid_argument) << c.what;
    }
}

}  // namespace
}  // namespace arz::test
