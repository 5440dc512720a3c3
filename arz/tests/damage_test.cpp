// A damaged, truncated or hostile frame never decodes: every flipped bit and
// every truncation of a small frame is an error, a failed checksum names its
// block, and lengths that the data does not back are refused before use.
#include <gtest/gtest.h>

#include <chrono>

#include "arz/stream.hpp"
#include "codec/little_endian.hpp"
#include "arz_test_support.hpp"

namespace arz::test {
namespace {

// Two coded blocks of text and a stored block of noise, block-sorted.
struct small_frame {
    bytes input;
    bytes frame;
    small_frame() {
        input = text_like(200, 31);
        const bytes n = noise(60, 32);
        input.insert(input.end(), n.begin(), n.end());
        frame = compress_bytes(input, encoding(100));
    }
};

TEST(ArzDamage, SmallFrameHasEveryKindOfField) {
    const small_frame s;
    const auto f = listing(s.frame).at(0);
    ASSERT_EQ(f.blocks.size(), 3u);
    EXPECT_EQ(f.blocks[0].type, BLOCK_CODED);
    EXPECT_EQ(f.blocks[1].type, BLOCK_CODED);
    EXPECT_EQ(f.blocks[2].type, BLOCK_STORED);
    EXPECT_EQ(decompress_bytes(s.frame), s.input);
}

// Where each block's bytes lie: header and payload.
struct block_span {
    std::size_t begin, end;
};

std::vector<block_span> block_spans(const bytes& frame) {
    std::vector<block_span> spans;
    std::size_t at = FRAME_HEADER_BYTES;
    const auto f = listing(frame).at(0);
    for (const auto& h : f.blocks) {
        const std::size_t len = block_header_bytes(f.params, h.type) + h.payload_length;
        spans.push_back({at, at + len});
        at += len;
    }
    return spans;
}

TEST(ArzDamage, EveryFlippedBitIsAnError) {
    const small_frame s;
    const auto spans = block_spans(s.frame);
    for (std::size_t i = 0; i < s.frame.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            bytes damaged = s.frame;
            damaged[i] ^= static_cast<std::uint8_t>(1u << bit);
            const std::string message = decode_error(damaged);
            ASSERT_NE(message, "") << "byte " << i << " bit " << bit << " decoded";
            // Past its type and length fields, damage to a block is reported as that block's.
            for (std::size_t b = 0; b < spans.size(); ++b) {
                if (i >= spans[b].begin + 9 && i < spans[b].end) {
                    ASSERT_NE(message.find("block " + std::to_string(b + 1)), std::string::npos)
                        << "byte " << i << " bit " << bit << ": " << message;
                }
            }
        }
    }
}

TEST(ArzDamage, EveryTruncationIsAnError) {
    const small_frame s;
    bytes two(2 * s.frame.size());
    std::copy(s.frame.begin(), s.frame.end(), two.begin());
    std::copy(s.frame.begin(), s.frame.end(), two.begin() + static_cast<std::ptrdiff_t>(s.frame.size()));
    for (std::size_t n = 0; n < two.size(); ++n) {
        if (n == s.frame.size()) continue;  // the first frame alone is whole
        const std::string message = decode_error(std::span<const std::uint8_t>(two.data(), n));
        ASSERT_NE(message, "") << "prefix of " << n << " bytes decoded";
        if (n > s.frame.size() + MAGIC.size() || (n > MAGIC.size() && n < s.frame.size())) {
            EXPECT_NE(message.find("truncated"), std::string::npos) << n << ": " << message;
        }
    }
}

TEST(ArzDamage, BytesAfterTheLastFrameAreAnError) {
    const small_frame s;
    const bytes tails[] = {{'x'}, {0x61, 0x72, 0x7A}, bytes(40, 0), bytes(MAGIC.begin(), MAGIC.end())};
    for (const auto& tail : tails) {
        bytes stream = s.frame;
        stream.insert(stream.end(), tail.begin(), tail.end());
        const std::string message = decode_error(stream);
        // Four bytes of magic start a frame, so those are a truncated one.
        const char* expected = tail.size() == 4 ? "truncated" : "trailing bytes after frame 1";
        EXPECT_NE(message.find(expected), std::string::npos) << message;
    }
    EXPECT_NE(decode_error({}).find("empty"), std::string::npos);
    EXPECT_NE(decode_error(bytes{'B', 'Z', 'h', '9'}).find("not an arz file"), std::string::npos);
}

// Rewrites a block's check after an edit, as damage that happened before the
// block was written (or a faulty coder) would leave it: only the raw checksum can tell.
void reseal(bytes& frame, const block_span& b, std::size_t header_size) {
    const std::size_t check_at = b.begin + header_size - 4;
    const std::uint32_t check =
        block_check(std::span<const std::uint8_t>(frame.data() + b.begin, header_size - 4),
                    std::span<const std::uint8_t>(frame.data() + b.begin + header_size, b.end - b.begin - header_size));
    ari::put_le32(&frame[check_at], check);
}

TEST(ArzDamage, FailedChecksumNamesTheBlockOnEveryThreadCount) {
    const small_frame s;
    const auto spans = block_spans(s.frame);
    // A wrong byte in the stored block.
    bytes stored = s.frame;
    stored[spans[2].end - 1] ^= 0x20;
    // A primary index in range but wrong, which no input of these bytes has:
    // resealed, its checks pass, and only the inverse transform can refuse it
    // (without reading outside its buffers).
    bytes index = s.frame;
    const std::size_t index_at = spans[0].begin + 9;
    index[index_at] = static_cast<std::uint8_t>(index[index_at] == 1 ? 2 : 1);
    const std::string block3 = "frame 1 block 3 (at byte " + std::to_string(spans[2].begin) + "): ";
    const std::string block1 = "frame 1 block 1 (at byte 28): ";
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_EQ(decode_error(stored, threads), block3 + "block damaged (its check fails)");
        EXPECT_EQ(decode_error(index, threads), block1 + "block damaged (its check fails)");
    }
    reseal(stored, spans[2], BLOCK_HEADER_BYTES);
    reseal(index, spans[0], BLOCK_HEADER_BYTES + 4);
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_EQ(decode_error(stored, threads), block3 + "raw checksum mismatch (damaged data)");
        EXPECT_EQ(decode_error(index, threads),
                  block1 + "not bwt output with primary index " + std::to_string(index[index_at]) +
                      " (a wrong index, or damaged data)");
    }
}

TEST(ArzDamage, IgnoringChecksStillComparesChecksums) {
    const small_frame s;
    const auto spans = block_spans(s.frame);
    decode_options ignoring;
    ignoring.ignore_checks = true;
    // The range decoder never looks at the coded stream's first byte: only the block check sees it.
    bytes first = s.frame;
    first[spans[0].begin + BLOCK_HEADER_BYTES + 4 + 4] ^= 1;
    EXPECT_NE(decode_error(first), "");
    EXPECT_EQ(decompress_bytes(first, ignoring), s.input);
    bytes stored = s.frame;
    stored[spans[2].end - 1] ^= 1;
    try {
        decompress_bytes(stored, ignoring);
        ADD_FAILURE() << "damaged stored block decoded";
    } catch (const format_error& e) {
        EXPECT_NE(std::string(e.what()).find("block 3 (at byte " + std::to_string(spans[2].begin) +
                                             "): raw checksum mismatch"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ArzDamage, FirstFaultInStreamOrderIsTheOneReported) {
    bytes input = text_like(30 * 100, 3);
    const bytes frame = compress_bytes(input, encoding(100));
    const auto spans = block_spans(frame);
    bytes damaged = frame;
    damaged[spans[20].end - 1] ^= 1;
    damaged[spans[4].end - 1] ^= 1;
    damaged.resize(spans[25].end + 3);  // and truncated further on
    for (const unsigned threads : {1u, 3u, 8u})
        EXPECT_NE(decode_error(damaged, threads).find("frame 1 block 5 "), std::string::npos)
            << decode_error(damaged, threads);
}

bytes header_with(const frame_params& p) {
    const auto h = write_frame_header(p);
    return bytes(h.begin(), h.end());
}

TEST(ArzDamage, HostileLengthsAreRefusedBeforeUse) {
    frame_params big;
    big.block_size = MAX_BLOCK_SIZE;
    // A coded block claiming 2^30 - 1 bytes of payload, with 100 present.
    bytes stream = header_with(big);
    bytes block(BLOCK_HEADER_BYTES + 4 + 100, 0);
    block[0] = BLOCK_CODED;
    ari::put_le32(&block[1], MAX_BLOCK_SIZE);
    ari::put_le32(&block[5], MAX_BLOCK_SIZE - 1);
    ari::put_le32(&block[9], 1);
    stream.insert(stream.end(), block.begin(), block.end());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(decode_error(stream).find("truncated"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The same frame under a decoder limit is refused at its header.
    decode_options limited;
    limited.max_block_size = 1u << 20;
    EXPECT_THROW(decompress_bytes(stream, limited), format_error);

    // Fields beyond the frame: a raw length over the block size, a coded
    // payload not shorter than its block, a primary index past the block.
    frame_params small;
    small.block_size = 1000;
    struct field_case {
        std::uint32_t raw, payload, index;
        const char* expected;
    };
    const field_case cases[] = {
        {1001, 500, 1, "raw length 1001 outside 1..1000"},
        {0, 0, 0, "raw length 0"},
        {500, 500, 1, "coded length 500 outside 9..499"},
        {500, 8, 1, "coded length 8"},
        {500, 100, 501, "primary index 501 outside 1..500"},
        {500, 100, 0, "primary index 0"},
    };
    for (const auto& c : cases) {
        bytes s = header_with(small);
        bytes b(BLOCK_HEADER_BYTES + 4 + c.payload, 0);
        b[0] = BLOCK_CODED;
        ari::put_le32(&b[1], c.raw);
        ari::put_le32(&b[5], c.payload);
        ari::put_le32(&b[9], c.index);
        s.insert(s.end(), b.begin(), b.end());
        EXPECT_NE(decode_error(s).find(c.expected), std::string::npos) << c.expected << ": " << decode_error(s);
    }
}

TEST(ArzDamage, HeaderFieldsOutsideTheirRangesAreRefusedEvenWithAValidCheck) {
    frame_params p;
    p.settings.adapt.adapt_rate = 5000;  // beyond 4454 at the built-in dead zone
    EXPECT_NE(decode_error(header_with(p)).find("settings out of range"), std::string::npos);
    p = {};
    p.block_size = 0;
    EXPECT_NE(decode_error(header_with(p)).find("block size 0"), std::string::npos);
    bytes v = header_with({});
    v[4] = 3;
    EXPECT_NE(decode_error(v).find("version 3 is not supported"), std::string::npos);
}

}  // namespace
}  // namespace arz::test
