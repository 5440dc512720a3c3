/*
 * Folds the per-file rows into one running sum per coder and a pair of sums for each static model,
 * then turns those into total rows. Coders are matched by position: the first file fixes the list,
 * and a cursor checks each later measured row against it. A STATIC_ORDER1 row closes a file, so it
 * must follow that file's coder rows. The coder list points into the caller's vector, which has to
 * stay unchanged during the call.
 */
#include "report_totals.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace arilab {

namespace {

// A coder's figures summed over the files.
struct sums {
    std::uint64_t input = 0;
    double coded = 0;
    double compress[3] = {}, decompress[3] = {};  // seconds of the median, slowest and fastest runs
    bool ok = true;

    void add(const report_row& row) {
        input += row.input_bytes;
        coded += row.coded_bytes;
        add_seconds(compress, row.input_bytes, row.compress);
        add_seconds(decompress, row.input_bytes, row.decompress);
        ok = ok && row.round_trip == "ok";
    }
    // Adds up time, not speed, so large files weigh more. 10 MB at 10 MB/s and 10 MB at 40 MB/s
    // take 1 + 0.25 s, which speeds() turns into 20 / 1.25 = 16 MB/s, not the mean of 25.
    static void add_seconds(double (&into)[3], std::uint64_t n, const std::optional<speed_summary>& s) {
        if (!s) return;
        const double mb = static_cast<double>(n) / 1e6;
        into[0] += mb / s->median;
        // The lowest speed belongs to the slowest run, hence min here and max for the fastest.
        into[1] += mb / s->min;
        into[2] += mb / s->max;
    }
    static std::optional<speed_summary> speeds(std::uint64_t n, const double (&s)[3]) {
        // Seconds stay zero when no row had speeds; returning none avoids dividing by them.
        if (n == 0 || s[0] <= 0 || s[1] <= 0 || s[2] <= 0) return std::nullopt;
        const double mb = static_cast<double>(n) / 1e6;
        return speed_summary{mb / s[0], mb / s[1], mb / s[2]};
    }
};

}  // namespace

std::vector<report_row> total_rows(const std::vector<report_row>& file_rows) {
    std::vector<const report_row*> coders;  // the first file's coder rows
    std::vector<sums> totals;
    double static_parts[2][2] = {};  // [order][entropy, model]
    std::uint64_t static_input = 0;
    std::size_t files = 0, k = 0;
    for (const report_row& r : file_rows) {
        if (r.kind == row_kind::measured) {
            if (files == 0) {
                coders.push_back(&r);
                totals.emplace_back();
            } else if (k >= coders.size() || coders[k]->codec != r.codec || coders[k]->level != r.level) {
                throw std::invalid_argument(r.file + ": not coded with the coders of " + coders.front()->file);
            }
            totals[k++].add(r);
            continue;
        }
        if (r.kind != row_kind::reference) continue;
        const int order = r.codec == STATIC_ORDER1 ? 1 : 0;
        static_parts[order][0] += r.entropy_bytes;
        static_parts[order][1] += r.model_bytes;
        if (order == 1) {
            // Catches a file with too few coders; one with too many already failed the bounds
            // check above.
            if (k != coders.size()) throw std::invalid_argument(r.file + ": not coded with the coders of the first file");
            // Both static rows cover the same input, so its bytes are counted once, here.
            static_input += r.input_bytes;
            ++files;
            k = 0;
        }
    }
    std::vector<report_row> rows;
    if (files < 2) return rows;
    for (std::size_t c = 0; c < coders.size(); ++c) {
        const sums& t = totals[c];
        report_row row{row_kind::total, TOTAL_FILE, coders[c]->codec, coders[c]->level, coders[c]->library,
                       t.input, t.coded, {}, {}, {}, {}, t.ok ? "ok" : "FAILED"};
        row.model_path = coders[c]->model_path;
        if (t.ok) {
            row.compress = sums::speeds(t.input, t.compress);
            row.decompress = sums::speeds(t.input, t.decompress);
        }
        rows.push_back(std::move(row));
    }
    for (int order = 0; order < 2; ++order) {
        report_row row{row_kind::total, TOTAL_FILE, order ? STATIC_ORDER1 : STATIC_ORDER0, "", "", static_input,
                       static_parts[order][0] + static_parts[order][1], {}, {}, {}, {}, ""};
        row.entropy_bytes = static_parts[order][0];
        row.model_bytes = static_parts[order][1];
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace arilab
