// The sizes the documents quote, pinned in tests/data/results.csv: each one
// recomputed with the coder it names, and each size in the README's figure
// table, the full comparison table and the demo's quoted output found in
// the file as stated, so that neither the file nor the documents drift.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bwt/block_sort.hpp"
#include "ari/ari_file.hpp"
#include "ari/settings_string.hpp"
#include "entropy.hpp"
#include "peers.hpp"
#include "test_inputs.hpp"

namespace ari {
namespace {

using test::bytes;

struct pinned {
    std::string file, coder, settings, bytes;
};

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& path) {
    std::istringstream in(text_of(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep)) cells.push_back(cell);
    return cells;
}

std::vector<pinned> results_file() {
    const auto lines = lines_of(std::string(ARI_TEST_DATA_DIR) + "/results.csv");
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines.front(), "file,coder,settings,bytes");
    std::vector<pinned> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto cells = split(lines[i], ',');
        EXPECT_EQ(cells.size(), 4u) << "results.csv line " << i + 1 << ": " << lines[i];
        if (cells.size() == 4) rows.push_back({cells[0], cells[1], cells[2], cells[3]});
    }
    return rows;
}

// The pinned files: the bundled block sort, and the text it came from.
const bytes& file_named(const std::string& name) {
    static const bytes sorted = test::read_file(test::corpus_path());
    static const bytes text = bwt::inverse_bwt(sorted, 5932);
    static const bytes none;
    if (name == "kjv768bwt") return sorted;
    if (name == "kjv768.txt") return text;
    ADD_FAILURE() << "results.csv names a file the test does not know: " << name;
    return none;
}

// What the ari model sees under compare --bwt: the file block-sorted.
const bytes& block_sorted(const std::string& name) {
    static std::map<std::string, bytes> done;
    auto it = done.find(name);
    if (it == done.end()) it = done.emplace(name, bwt::forward_bwt(file_named(name)).data).first;
    return it->second;
}

// The size as the documents print it: whole bytes for a coder, a tenth of
// a byte for a static model (its entropy plus its description, of the
// block-sorted file, as compare --bwt reports it).
std::optional<std::string> recompute(const pinned& row) {
    const bytes& input = file_named(row.file);
    if (row.coder == "ari") return std::to_string(ari_compress(parse_settings(row.settings), input).size());
    if (row.coder == "bwt+ari")  // the ari file of the block sort, then its 4-byte primary index
        return std::to_string(ari_compress(parse_settings(row.settings), block_sorted(row.file)).size() + 4);
    if (row.coder.starts_with("static-")) {
        const bytes& seen = block_sorted(row.file);
        double size = 0;
        if (row.coder == "static-order0")
            size = arilab::order0_entropy_bytes(seen) + arilab::order0_model_bytes(seen);
        else if (row.coder == "static-order1")
            size = arilab::order1_entropy_bytes(seen) + arilab::order1_model_bytes(seen);
        else
            return std::nullopt;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", size);
        return text;
    }
    // The peers and arz, through the coders of compare's rows.
    const auto peers = arilab::parse_peer_list(row.coder + ":" + row.settings);
    return std::to_string(peers.front().compress(input).size());
}

TEST(Results, EveryPinnedSizeIsWhatItsCoderWrites) {
    const auto rows = results_file();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file + " " + row.coder + " " + row.settings);
        if (row.coder == "arz" && !ARILAB_WITH_ARZ) continue;  // compare has no arz row in this build
        const auto size = recompute(row);
        ASSERT_TRUE(size.has_value()) << "no coder for this row";
        EXPECT_EQ(*size, row.bytes);
    }
}

std::string clean(std::string cell) {
    std::string out;
    for (char c : cell)
        if (c != '`' && c != '*' && c != ',') out += c;
    const auto first = out.find_first_not_of(' ');
    const auto last = out.find_last_not_of(' ');
    return first == std::string::npos ? "" : out.substr(first, last - first + 1);
}

std::vector<std::string> table_cells(const std::string& line) {
    auto cells = split(line, '|');
    if (!cells.empty()) cells.erase(cells.begin());  // before the first bar
    for (auto& c : cells) c = clean(c);
    return cells;
}

struct quoted {
    std::string where, file, coder, settings, bytes, input_bytes;
};

// The rows of every markdown table in `doc` with the columns codec, level
// and coded bytes; a table without a file column is of `default_file`.
std::vector<quoted> figure_tables(const std::string& doc, const std::string& default_file) {
    const auto lines = lines_of(doc);
    std::vector<quoted> rows;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].starts_with("|") || !lines[i + 1].starts_with("|---")) continue;
        const auto header = table_cells(lines[i]);
        std::map<std::string, std::size_t> column;
        for (std::size_t c = 0; c < header.size(); ++c) column.emplace(header[c], c);
        if (!column.contains("codec") || !column.contains("level") || !column.contains("coded bytes")) continue;
        for (std::size_t r = i + 2; r < lines.size() && lines[r].starts_with("|"); ++r) {
            const auto cells = table_cells(lines[r]);
            const auto cell = [&](const char* name) {
                const auto c = column.find(name);
                return c == column.end() || c->second >= cells.size() ? std::string() : cells[c->second];
            };
            const std::string file = column.contains("file") ? cell("file") : default_file;
            rows.push_back({doc + ":" + std::to_string(r + 1), file, cell("codec"), cell("level"),
                            cell("coded bytes"), cell("input bytes")});
        }
    }
    return rows;
}

// The four programs' lines of the demo's output, as quoted: program,
// status, input bytes, ari bytes, restored.
std::vector<quoted> demo_quote(const std::string& doc) {
    const std::regex line(R"(^ari_(adaptive|blend|order1|order0) +0 +([0-9]+) +([0-9]+) +identical$)");
    const auto lines = lines_of(doc);
    std::vector<quoted> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], m, line))
            rows.push_back({doc + ":" + std::to_string(i + 1), "kjv768bwt", "ari", m[1], m[3], m[2]});
    }
    return rows;
}

void expect_pinned(const std::vector<quoted>& rows, const std::vector<pinned>& pins) {
    for (const auto& q : rows) {
        SCOPED_TRACE(q.where + ": " + q.file + " " + q.coder + " " + q.settings);
        const pinned* pin = nullptr;
        for (const auto& p : pins)
            if (p.file == q.file && p.coder == q.coder && p.settings == q.settings) pin = &p;
        ASSERT_NE(pin, nullptr) << "a size that results.csv does not pin";
        EXPECT_EQ(q.bytes, pin->bytes);
        if (!q.input_bytes.empty()) {
            EXPECT_EQ(q.input_bytes, std::to_string(file_named(q.file).size()));
        }
    }
}

TEST(Results, TheDocumentsQuoteThePinnedSizes) {
    const auto pins = results_file();
    const std::string root = ARI_SOURCE_DIR;
    const struct {
        std::string name;
        std::vector<quoted> rows;
        std::size_t at_least;  // so that a table renamed or reshaped is not skipped unseen
    } documents[] = {
        {"README.md's figure table", figure_tables(root + "/README.md", "kjv768.txt"), 8},
        {"docs/performance.md's comparison", figure_tables(root + "/docs/performance.md", "kjv768.txt"), 14},
        {"docs/programs.md's demo output", demo_quote(root + "/docs/programs.md"), 4},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        EXPECT_GE(d.rows.size(), d.at_least);
        expect_pinned(d.rows, pins);
    }
}

}  // namespace
}  // namespace ari
