// Two phases. First every (file, coder) pair is coded and decoded once, to
// check the round trip and take the size; those run on every core the
// process may use, since sizes do not depend on load. Then the pairs that
// passed are timed, one at a time unless jobs asks for more: pairs running
// side by side share caches and memory bandwidth and slow each other down.
// Both phases start the longest pairs first, so the last to finish is a
// short one.
#include "compare_run.hpp"

#include <fmt/format.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "ari/ari_file.hpp"
#include "bwt/block_sort.hpp"
#include "entropy.hpp"
#include "file_io.hpp"
#include "input_list.hpp"
#include "machine_info.hpp"
#include "measure.hpp"
#include "messages.hpp"
#include "models/model_choice.hpp"
#include "report_totals.hpp"
#include "support/job_arena.hpp"
#include "support/progress_line.hpp"
#include "variant_names.hpp"

namespace arilab {

namespace {

struct loaded_file {
    std::string name;
    bytes data;
};

// Runs job(i) for i in `order` on `threads` threads, starting them in
// that order: each task takes the next pair of `order` when it begins, so
// whichever task the scheduler runs first, the first pair starts first. An
// exception from a job cancels the pairs not yet begun and reaches the
// caller. A progress line goes to standard error when asked.
template <class Job>
void run_all(const std::vector<std::size_t>& order, unsigned threads, const char* what, bool progress,
             Job&& job) {
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex lock;
    // Every step shows: a row takes long enough to be worth a redraw.
    ari::support::progress_line line(progress, {}, {});
    line.draw(fmt::format("compare: {} 0/{}", what, order.size()));
    ari::support::job_arena jobs(threads);
    jobs.arena().execute([&] {
        tbb::task_group group;
        for (std::size_t n = 0; n < order.size(); ++n)
            group.run([&] {
                job(order[next.fetch_add(1)]);
                const std::lock_guard<std::mutex> hold(lock);
                ++done;
                line.draw(fmt::format("compare: {} {}/{}", what, done, order.size()));
            });
        group.wait();
    });
}

provenance this_run(const std::vector<coder>& peers) {
    provenance p{tool_version(),  build_commit(),  utc_now(),     cpu_model(), hardware_threads(),
                 allowed_cores(), compiler_name(), build_flags(), {}};
    for (const auto& info : known_peers()) {
        const bool used = std::any_of(peers.begin(), peers.end(), [&](const coder& c) { return c.codec == info.name; });
        if (!used) continue;
        const std::string v = info.library_version();  // "libbz2 1.0.8"
        const std::size_t space = v.find(' ');
        p.libraries.emplace_back(v.substr(0, space), space == std::string::npos ? "" : v.substr(space + 1));
    }
    return p;
}

report_row static_row(const std::string& file, int order, std::uint64_t input, double entropy, double model) {
    report_row row{row_kind::reference, file, order ? STATIC_ORDER1 : STATIC_ORDER0, "", "", input, entropy + model,
                   {}, {}, {}, {}, ""};
    row.entropy_bytes = entropy;
    row.model_bytes = model;
    return row;
}

// Per file its coders' rows and the static rows.
std::vector<report_row> file_rows(const std::vector<loaded_file>& files, const std::vector<coder>& coders,
                                  const std::vector<check_result>& checks, const std::vector<run_times>& times,
                                  bool block_sort, bool& ok) {
    std::vector<report_row> rows;
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (std::size_t k = 0; k < coders.size(); ++k) {
            const std::size_t i = f * coders.size() + k;
            const coder& c = coders[k];
            const check_result& r = checks[i];
            report_row row{row_kind::measured, files[f].name, c.codec, c.level, c.library, r.input_bytes,
                           static_cast<double>(r.coded.size()), {}, {}, times[i].compress_seconds,
                           times[i].decompress_seconds, r.round_trip_ok() ? "ok" : "FAILED: " + r.failure};
            row.model_path = c.model_path;
            row.compress = summarize_speed(r.input_bytes, row.compress_seconds);
            row.decompress = summarize_speed(r.input_bytes, row.decompress_seconds);
            if (!r.round_trip_ok()) {
                ok = false;
                note("arilab: {}: {} {}: round trip failed: {}\n", files[f].name, c.codec, c.level, r.failure);
            }
            rows.push_back(std::move(row));
        }
        // The static rows describe what the ari model sees.
        const bytes sorted = block_sort ? ari::bwt::forward_bwt(files[f].data).data : bytes();
        const bytes& modelled = block_sort ? sorted : files[f].data;
        rows.push_back(static_row(files[f].name, 0, modelled.size(), order0_entropy_bytes(modelled),
                                  order0_model_bytes(modelled)));
        rows.push_back(static_row(files[f].name, 1, modelled.size(), order1_entropy_bytes(modelled),
                                  order1_model_bytes(modelled)));
    }
    return rows;
}

}  // namespace

compare_result run_compare(const compare_request& q) {
    std::vector<coder> coders;
    for (const auto& v : parse_optional_variant_list(q.variants))
        coders.push_back(ari_coder(v.name, v.settings, q.block_sort));
    for (const auto& model_text : q.models)
        coders.push_back(model_coder(ari::models::parse_model_choice(model_text), q.block_sort));
    const std::vector<coder> peers = parse_peer_list(q.peers);
    coders.insert(coders.end(), peers.begin(), peers.end());

    compare_result out;
    const input_list listed = list_inputs(q.inputs);
    if (q.notes && (listed.skipped_links > 0 || listed.skipped_other > 0))
        note("arilab: compare: skipped inside directories: {} symbolic link{} (not followed), {} other non-regular "
             "file{}\n",
             listed.skipped_links, listed.skipped_links == 1 ? "" : "s", listed.skipped_other,
             listed.skipped_other == 1 ? "" : "s");
    out.part = q.part;
    out.listed_files = listed.files.size();
    out.file_indices = shard_members(listed.files.size(), q.part);
    std::vector<loaded_file> files;
    for (const std::size_t i : out.file_indices) {
        const std::string& name = listed.files[i];
        const std::uint64_t limit = q.block_sort ? ari::bwt::MAX_BWT_BYTES : ari::MAX_INPUT_BYTES;
        files.push_back({input_display_name(name), read_input(name, {limit, false})});
        out.files.push_back(files.back().name);
        out.input_bytes += files.back().data.size();
    }

    const std::size_t pairs = files.size() * coders.size();
    const auto pair_file = [&](std::size_t i) -> const loaded_file& { return files[i / coders.size()]; };
    const auto pair_coder = [&](std::size_t i) -> const coder& { return coders[i % coders.size()]; };
    const unsigned check_jobs =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(allowed_cores(), pairs)));
    const unsigned timing_jobs = static_cast<unsigned>(std::max<std::size_t>(
        1, std::min<std::size_t>(q.jobs == 0 ? hardware_threads() : q.jobs, pairs)));
    if (q.notes)
        note("arilab: compare: {}{} (file, coder) pair{}: sizes and round trips on {} thread{}, then timing {}\n",
             q.part.count > 1 ? fmt::format("shard {}/{}: {} of {} files, ", q.part.index, q.part.count,
                                            files.size(), listed.files.size())
                              : "",
             pairs, pairs == 1 ? "" : "s", check_jobs, check_jobs == 1 ? "" : "s",
             timing_jobs == 1 ? std::string("one pair at a time")
                              : fmt::format("{} pairs at a time (--jobs {}: speeds disturbed)", timing_jobs,
                                            timing_jobs));

    std::vector<check_result> checks(pairs);
    std::vector<double> hint(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        hint[i] = static_cast<double>(pair_file(i).data.size()) * pair_coder(i).cost_hint;
    run_all(largest_first(hint), check_jobs, "checked", q.progress, [&](std::size_t i) {
        try {
            checks[i] = check_coder(pair_coder(i), pair_file(i).data);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            checks[i].input_bytes = pair_file(i).data.size();
            checks[i].failure = e.what();
        }
    });

    std::vector<run_times> times(pairs);
    std::vector<std::size_t> timed;
    std::vector<double> checked_seconds;
    for (std::size_t i = 0; i < pairs; ++i)
        checked_seconds.push_back(checks[i].round_trip_ok() ? checks[i].seconds : -1);
    for (const std::size_t i : largest_first(checked_seconds))
        if (checks[i].round_trip_ok()) timed.push_back(i);
    const timing_options timing{q.min_seconds, q.min_runs};
    run_all(timed, timing_jobs, "timed", q.progress, [&](std::size_t i) {
        times[i] = time_coder(pair_coder(i), pair_file(i).data, checks[i], timing);
    });

    out.rows = file_rows(files, coders, checks, times, q.block_sort, out.round_trips_ok);
    const std::vector<report_row> totals = total_rows(out.rows);
    out.rows.insert(out.rows.end(), totals.begin(), totals.end());
    out.context = {this_run(peers), check_jobs, timing_jobs, q.min_seconds, q.min_runs, q.block_sort, q.all_runs};
    return out;
}

nlohmann::ordered_json compare_document(const compare_result& result) {
    nlohmann::ordered_json doc = report_json(result.rows, result.context);
    if (result.part.count > 1)
        doc["shard"] = {{"index", result.part.index},
                        {"count", result.part.count},
                        {"listed_files", result.listed_files},
                        {"file_indices", result.file_indices}};
    return doc;
}

nlohmann::ordered_json compare_json(const compare_request& request) { return compare_document(run_compare(request)); }

}  // namespace arilab
