// Round trips through whole frames: sizes around the block size, several
// frames, stored blocks, every settings, and the pipeline against the plain loop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "arz/stream.hpp"
#include "arz_test_support.hpp"
#include "ari/ari_file.hpp"
#include "ari/settings_range.hpp"
#include "ari/settings_string.hpp"

namespace arz::test {
namespace {

// Small enough that a few kilobytes of input already make many blocks.
constexpr std::uint32_t B = 1000;

struct sized_case {
    const char* name;
    std::size_t size;
};

TEST(ArzRoundTrip, SizesAroundTheBlockSizeOnOneAndSeveralThreads) {
    // The last size, 23007 bytes, gives 23 full blocks and one of 7 bytes.
    const sized_case cases[] = {
        {"empty", 0}, {"one byte", 1}, {"one block", B}, {"one byte more", B + 1}, {"many blocks", 23 * B + 7},
    };
    for (const auto& c : cases) {
        for (const unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            bytes input = text_like(c.size, 11);
            // A stretch of noise in the middle gives stored blocks among coded ones.
            if (c.size > 10 * B) {
                // The noise starts on a block boundary and is two blocks long, so it fills blocks
                // 5 and 6, counted from 0, without touching their neighbours. The size check above
                // keeps the copy inside the input.
                const bytes n = noise(2 * B, 3);
                std::copy(n.begin(), n.end(), input.begin() + 5 * B);
            }
            const bytes frame = compress_bytes(input, encoding(B, threads));
            EXPECT_EQ(decompress_bytes(frame, decoding(threads)), input);

            const auto frames = listing(frame);
            ASSERT_EQ(frames.size(), 1u);
            const auto& f = frames[0];
            EXPECT_EQ(f.content_size, c.size);
            EXPECT_EQ(f.frame_bytes, frame.size());
            // Rounds up: 23007 bytes give 24006 / 1000 = 24 blocks, 1000 bytes give 1, and an
            // empty input gives 999 / 1000 = 0.
            ASSERT_EQ(f.blocks.size(), (c.size + B - 1) / B);
            // Every block but the last must be full; the last holds the remainder, here 23007 - 23
            // * 1000 = 7 bytes.
            for (std::size_t i = 0; i < f.blocks.size(); ++i)
                EXPECT_EQ(f.blocks[i].raw_length, i + 1 < f.blocks.size() ? B : c.size - i * B) << "block " << i;
        }
    }
    // An empty input is a header and a frame end, nothing else.
    EXPECT_EQ(compress_bytes({}, encoding(B)).size(), FRAME_HEADER_BYTES + FRAME_END_BYTES);
}

TEST(ArzRoundTrip, ThreadCountDoesNotChangeTheFrame) {
    // 41 blocks, more than the largest thread count below, so there is work for each thread and
    // blocks can finish out of order.
    const bytes input = text_like(40 * B + 123, 5);
    const bytes one = compress_bytes(input, encoding(B, 1));
    for (const unsigned threads : {2u, 4u, 7u}) EXPECT_EQ(compress_bytes(input, encoding(B, threads)), one);
}

TEST(ArzRoundTrip, FramesOneAfterAnotherDecodeToTheirContents) {
    const bytes a = text_like(3 * B + 5, 1);
    const bytes b = text_like(B / 2, 2);
    bytes stream = compress_bytes(a, encoding(B));
    // This frame differs from the first in block size, settings and sorting, so a decoder that
    // carried parameters over from one frame to the next would fail. Its 500 bytes make two blocks
    // of at most 300.
    const bytes fb = compress_bytes(b, encoding(300, 2, ari::order0_settings, false));
    const bytes fe = compress_bytes({}, encoding(B));
    stream.insert(stream.end(), fb.begin(), fb.end());
    // The empty frame stands between two others to show that decoding goes on after a frame
    // without content.
    stream.insert(stream.end(), fe.begin(), fe.end());
    stream.insert(stream.end(), fb.begin(), fb.end());

    bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), b.begin(), b.end());
    for (const unsigned threads : {1u, 4u}) EXPECT_EQ(decompress_bytes(stream, decoding(threads)), expected);

    const auto frames = listing(stream);
    ASSERT_EQ(frames.size(), 4u);
    // Offsets count from the start of the stream, so the second frame begins where the first one's
    // bytes end.
    EXPECT_EQ(frames[1].offset, frames[0].frame_bytes);
    EXPECT_EQ(frames[1].params.settings, ari::order0_settings);
    EXPECT_FALSE(frames[1].params.block_sorted);
    EXPECT_EQ(frames[1].params.block_size, 300u);
    EXPECT_EQ(frames[2].content_size, 0u);
    EXPECT_TRUE(frames[2].blocks.empty());
}

TEST(ArzRoundTrip, IncompressibleBlocksAreStoredAsTheyAre) {
    // 1000 bytes of text and 1010 of noise: the text fills the first block exactly, and the noise
    // makes one full block and one of 10 bytes.
    bytes input = text_like(B, 9);
    const bytes n = noise(B + 10, 4);
    input.insert(input.end(), n.begin(), n.end());
    const bytes frame = compress_bytes(input, encoding(B));
    EXPECT_EQ(decompress_bytes(frame), input);
    const auto f = listing(frame).at(0);
    ASSERT_EQ(f.blocks.size(), 3u);
    EXPECT_EQ(f.blocks[0].type, BLOCK_CODED);
    EXPECT_EQ(f.blocks[1].type, BLOCK_STORED);
    EXPECT_EQ(f.blocks[2].type, BLOCK_STORED);  // ten noise bytes
    EXPECT_EQ(f.blocks[1].payload_length, B);
    EXPECT_EQ(f.stored_blocks, 2u);
    // A stored payload is the raw block itself.
    const std::size_t payload_at = FRAME_HEADER_BYTES + BLOCK_HEADER_BYTES + 4 + f.blocks[0].payload_length +
                                   BLOCK_HEADER_BYTES;
    // payload_at skips the frame header, the whole first block and the second block's header. The
    // 4 is there because a coded block in a sorted frame has four more bytes ahead of its payload
    // than one in an unsorted frame; a stored block has none.
    EXPECT_TRUE(std::equal(n.begin(), n.begin() + B, frame.begin() + static_cast<std::ptrdiff_t>(payload_at)));
}

TEST(ArzRoundTrip, EveryBuiltInAndACustomSettingsSortedOrNot) {
    std::vector<ari::variant_settings> all;
    for (const auto& v : ari::builtin_variants) all.push_back(v.settings);
    // Values that are not a built-in's show that the frame carries the settings themselves, not
    // just the name of a variant.
    all.push_back(ari::parse_settings("adaptive,target=25000,rate=1500,order1_limit=9000"));
    // One byte past four blocks, so each settings meets both block types in one frame.
    const bytes input = text_like(4 * B + 1, 21);
    for (const auto& s : all) {
        for (const bool sorted : {true, false}) {
            SCOPED_TRACE(ari::format_settings(s) + (sorted ? " sorted" : " unsorted"));
            const bytes frame = compress_bytes(input, encoding(B, 2, s, sorted));
            EXPECT_EQ(decompress_bytes(frame, decoding(2)), input);
            const auto f = listing(frame).at(0);
            EXPECT_EQ(f.params.settings, s);
            EXPECT_EQ(f.params.block_sorted, sorted);
            EXPECT_EQ(f.coded_blocks, 4u);  // the last, one byte, is stored
            EXPECT_EQ(f.stored_blocks, 1u);
        }
    }
}

// The payload of a coded block is the ari file of the block (sorted first
// when the frame says so), so the codec alone decodes it.
TEST(ArzRoundTrip, CodedPayloadIsAnAriFileOfTheBlock) {
    const bytes input = text_like(B, 8);
    const bytes frame = compress_bytes(input, encoding(B, 1, ari::blend_settings, false));
    const auto f = listing(frame).at(0);
    ASSERT_EQ(f.blocks.at(0).type, BLOCK_CODED);
    // This holds for the first block of an unsorted frame only; sorting would add four bytes
    // before the payload.
    const std::size_t at = FRAME_HEADER_BYTES + BLOCK_HEADER_BYTES;
    const std::span<const std::uint8_t> payload(frame.data() + at, f.blocks[0].payload_length);
    bytes out;
    // The decoder reports failure by its return value, so the status is checked before the output
    // is compared.
    ASSERT_EQ(ari::ari_decompress(ari::blend_settings, payload, out), ari::decode_status::ok);
    EXPECT_EQ(out, input);
}

// The worked example of docs/arz-format.md, a version 1 file kept as written:
// it must keep decoding, and its fields are those the document reads off it.
TEST(ArzFormat, DocumentedExampleStillDecodes) {
    std::ifstream in(ARZ_TEST_DATA_DIR "/to_be.arz", std::ios::binary);
    const bytes file(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened reads as empty and stops the test here, before anything is
    // decoded.
    ASSERT_EQ(file.size(), 188u);
    std::string text;
    // Six times 20 characters are 120 bytes, which blocks of 100 split into 100 and 20.
    for (int i = 0; i < 6; ++i) text += "to be or not to be; ";
    EXPECT_EQ(decompress_bytes(file), bytes(text.begin(), text.end()));
    const auto f = listing(file).at(0);
    EXPECT_EQ(f.params.settings, ari::adaptive_settings);
    EXPECT_TRUE(f.params.block_sorted);
    EXPECT_EQ(f.params.block_size, 100u);
    ASSERT_EQ(f.blocks.size(), 2u);
    EXPECT_EQ(f.blocks[0].type, BLOCK_CODED);
    EXPECT_EQ(f.blocks[0].payload_length, 77u);
    EXPECT_EQ(f.blocks[0].primary_index, 95u);
    EXPECT_EQ(f.blocks[1].type, BLOCK_STORED);
    EXPECT_EQ(f.content_checksum, 0x488a165cc2833cb0u);
    // The encoder of today writes the same bytes.
    EXPECT_EQ(compress_bytes(bytes(text.begin(), text.end()), encoding(100)), file);
}

TEST(ArzRoundTrip, EncoderRefusesSettingsOutOfRangeAndBadBlockSizes) {
    ari::variant_settings bad = ari::adaptive_settings;
    // Only this one field is changed, so the exception below comes from the range check on it.
    bad.order0_limit = 100;
    EXPECT_THROW(compress_bytes(text_like(10, 1), encoding(B, 1, bad)), std::invalid_argument);
    EXPECT_THROW(compress_bytes(text_like(10, 1), encoding(0)), std::invalid_argument);
    EXPECT_THROW(compress_bytes(text_like(10, 1), encoding(MAX_BLOCK_SIZE + 1)), std::invalid_argument);
}

// The encoder and the frame header's reader refuse the same sizes in the
// same words; a size is judged whole, so 2^32 + 1 does not pass as 1.
TEST(ArzRoundTrip, TheEncoderAndTheHeaderShareOneBlockSizeRange) {
    EXPECT_EQ(block_size_problem(1), "");
    EXPECT_EQ(block_size_problem(MAX_BLOCK_SIZE), "");
    EXPECT_EQ(block_size_problem(0), "block size 0 outside 1..1073741824");
    EXPECT_EQ(block_size_problem(MAX_BLOCK_SIZE + 1ull), "block size 1073741825 outside 1..1073741824");
    EXPECT_EQ(block_size_problem((1ull << 32) + 1), "block size 4294967297 outside 1..1073741824");
    for (const std::uint32_t size : {0u, MAX_BLOCK_SIZE + 1}) {
        SCOPED_TRACE(size);
        // Written out instead of EXPECT_THROW because the message is compared too; ADD_FAILURE
        // covers the case where nothing is thrown.
        try {
            compress_bytes(text_like(10, 1), encoding(size));
            ADD_FAILURE() << "encoded";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), block_size_problem(size));
        }
        // write_frame_header writes the size it is given without refusing it, which lets the test
        // build a header that only the reader rejects. No block follows, so the error has to come
        // from the header.
        frame_params p;
        p.block_size = size;
        const auto header = write_frame_header(p);
        EXPECT_EQ(decode_error(bytes(header.begin(), header.end())),
                  "frame 1 (at byte 0): frame header: " + block_size_problem(size));
    }
}

// A memory limit lowers the thread count, never the output; what one
// thread cannot meet is refused.
TEST(ArzMemory, TheLimitLowersThreadsAndRefusesWhatOneThreadCannotMeet) {
    constexpr std::uint32_t block = 1u << 20;
    // A limit of 0 means no limit, so all 8 threads stay.
    EXPECT_EQ(threads_within(8, block, 0), 8u);
    EXPECT_EQ(threads_within(8, block, memory_bound(3, block)), 3u);
    // One byte short of what three threads need already drops the count to two.
    EXPECT_EQ(threads_within(8, block, memory_bound(3, block) - 1), 2u);
    // The count never falls below one, even when the limit cannot hold one thread. Refusing that
    // case is left to the encoder and decoder, which throw memory_limit_error further down.
    EXPECT_EQ(threads_within(8, block, 1), 1u);

    const bytes data = text_like(5 * block + 17, 9);
    const bytes whole = compress_bytes(data, encoding(block, 1));
    encode_options limited = encoding(block, 8);
    limited.memory_limit = memory_bound(2, block);
    limited.input_size = data.size();
    EXPECT_EQ(compress_bytes(data, limited), whole);
    decode_options d = decoding(8);
    d.memory_limit = memory_bound(2, block);
    EXPECT_EQ(decompress_bytes(whole, d), data);

    // One byte below the need of a single thread, the smallest shortfall that must be refused.
    limited.memory_limit = memory_bound(1, block) - 1;
    EXPECT_THROW(compress_bytes(data, limited), memory_limit_error);
    d.memory_limit = memory_bound(1, block) - 1;
    try {
        decompress_bytes(whole, d);
        ADD_FAILURE() << "decoded past the limit";
    } catch (const memory_limit_error& e) {
        // rfind with position 0 tests for a prefix, so the amounts named after "needs" can change
        // without breaking the test.
        EXPECT_EQ(std::string(e.what()).rfind("frame 1 block 1 (at byte 28): a block of 1048576 bytes needs", 0), 0u)
            << e.what();
    }
    // A short input in a frame of large blocks costs what it holds.
    encode_options small = encoding(MAX_BLOCK_SIZE, 1);
    small.memory_limit = memory_bound(1, block);
    const bytes some = text_like(1000, 3);
    // d still has the limit that was too low for a full 1 MiB block. It suffices here because the
    // block holds 1000 bytes; charging for the 1 GiB block size in the header would make both
    // directions throw.
    EXPECT_EQ(decompress_bytes(compress_bytes(some, small), d), some);
}

}  // namespace
}  // namespace arz::test
