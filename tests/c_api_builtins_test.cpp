// The C interface's built-ins against the codec's table: ARI_VARIANT_* n
// and the name of entry n must code exactly as entry n's settings, and no
// number beyond the table is a variant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ari/ari.h>
#include "ari/ari_file.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using test::bytes;

bytes compress_variant(int variant, const bytes& input, ari_status& status) {
    bytes out(ari_compress_bound(input.size()));
    std::size_t size = 0;
    status = ari_compress_variant(variant, input.data(), input.size(), out.data(), out.size(), &size);
    out.resize(size);
    return out;
}

bytes compress_named(const std::string& settings, const bytes& input, ari_status& status) {
    bytes out(ari_compress_bound(input.size()));
    std::size_t size = 0;
    status = ari_compress_settings(settings.c_str(), input.data(), input.size(), out.data(), out.size(), &size);
    out.resize(size);
    return out;
}

TEST(CApiBuiltins, EachNumberAndNameCodesAsItsTableEntry) {
    // Long enough that no two built-ins write the same file, so a swapped
    // number shows.
    const bytes input = test::runs_and_noise(60000, 5);
    std::vector<bytes> files;
    for (std::size_t i = 0; i < builtin_variants.size(); ++i) {
        const auto& [name, settings] = builtin_variants[i];
        SCOPED_TRACE(std::string(name));
        const bytes expected = ari_compress(settings, input);
        for (const bytes& other : files) EXPECT_NE(other, expected);
        files.push_back(expected);

        ari_status status = ARI_ERROR_INTERNAL;
        EXPECT_EQ(compress_variant(static_cast<int>(i), input, status), expected);
        EXPECT_EQ(status, ARI_OK);
        EXPECT_EQ(compress_named(std::string(name), input, status), expected);
        EXPECT_EQ(status, ARI_OK);

        bytes restored(input.size());
        std::size_t size = 0;
        EXPECT_EQ(ari_decompress_variant(static_cast<int>(i), expected.data(), expected.size(), restored.data(),
                                         restored.size(), &size),
                  ARI_OK);
        EXPECT_EQ(size, input.size());
        EXPECT_EQ(restored, input);
    }
    ari_status status = ARI_OK;
    (void)compress_variant(static_cast<int>(builtin_variants.size()), input, status);
    EXPECT_EQ(status, ARI_ERROR_SETTINGS);
}

}  // namespace
}  // namespace ari
