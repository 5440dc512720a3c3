/*
 * Predicts one binary decision at a time and learns from its outcome. p() turns the byte history
 * into counter indices, logits and mixer outputs, and leaves them in members; update() trains
 * exactly those entries, so the two must alternate. When a byte is complete, by its flag or by its
 * last bit, end_byte() moves the history on and decides whether the next byte opens with a flag.
 */
#include "reference_model.hpp"

#include <algorithm>

namespace ari::models::cm {

reference_model::reference_model(const settings& s)
    : s_(s),
      order0_(256),
      order1_(std::size_t{1} << 16),
      order2_(std::size_t{1} << 24),
      run_counters_(RUN_COUNTERS),
      rank_counters_(RANK_COUNTERS),
      sse1_(std::size_t{1 << 16} * APM_POINTS),
      sse2_(std::size_t{RUN_SETS} * 256 * APM_POINTS),
      flag_counters_(FLAG_COUNTERS),
      flag_sse1_(std::size_t{256} * APM_POINTS),
      flag_sse2_(std::size_t{FLAG_RUNS} * APM_POINTS) {
    // The ranks start as the identity, a permutation that end_byte() preserves. Counts start at 1,
    // so no value ever weighs zero.
    for (std::size_t i = 0; i < 256; ++i) rank_[i] = static_cast<int>(i);
    rank_count_.fill(1);
    value_count_.fill(1);
    rank_total_ = 256;
    // Every logit starts at FIRST_WEIGHT, the bias at 0.
    const auto first = [](std::size_t sets, std::size_t n) {
        std::vector<std::int32_t> w(sets * n, FIRST_WEIGHT);
        // The bias is the last input of each set, hence the start at n - 1 and the stride of n.
        for (std::size_t i = n - 1; i < w.size(); i += n) w[i] = 0;
        return w;
    };
    run_mixer_.weights = first(RUN_SETS, INPUTS);
    rank_mixer_.weights = first(RANK_SETS, INPUTS);
    flag_mixer_.weights = first(FLAG_SETS, FLAG_INPUTS);
    final_mixer_.weights = {32768, 32768, 0};
    for (auto* table : {&sse1_, &sse2_, &flag_sse1_, &flag_sse2_})
        for (std::size_t i = 0; i < table->size(); i += APM_POINTS) apm_init(&(*table)[i]);
}

std::uint32_t reference_model::weight_of(int v) const {
    const auto at = static_cast<std::size_t>(v);
    return rank_count_[static_cast<std::size_t>(rank_[at])] * value_count_[at];
}

int reference_model::p() {
    if (flag_next_) return flag_p();
    // The run state: 0 once c0 differs from c1's first bits, else 1 + the
    // run's bucket.
    const bool agrees = (c1_ | 256) >> (8 - bits_) == c0_;
    // With c1 = 0x61 and three bits done, 0x161 >> 5 is 11, so c0 = 11 (binary 1011) agrees.
    const int state = agrees ? run_bucket(run_) + 1 : 0;

    const int rq = run_bucket(run_);
    at_[0] = static_cast<std::size_t>(c0_);
    at_[1] = static_cast<std::size_t>(c1_ << 8 | c0_);
    at_[2] = static_cast<std::size_t>(d1_ << 16 | c1_ << 8 | c0_);
    // Agreeing contexts use the slots below 8 * 256 * 8 = 16384, the others 16384 + c0. Bucket 2,
    // c1 = 97 and 3 bits give (2 * 256 + 97) * 8 + 3 = 4875.
    at_[3] = agrees ? static_cast<std::size_t>(((rq << 8 | c1_) << 3) | bits_)
                    : RUN_COUNTERS - 256 + static_cast<std::size_t>(c0_);
    x_[0] = counter_logit(order0_[at_[0]]);
    x_[1] = counter_logit(order1_[at_[1]]);
    x_[2] = s_.order2 ? counter_logit(order2_[at_[2]]) : 0;
    x_[3] = counter_logit(run_counters_[at_[3]]);
    sse2_row_ = static_cast<std::size_t>(state << 8 | c0_) * APM_POINTS;
    return full_p(state);
}

int reference_model::flag_p() {
    const auto run = static_cast<std::size_t>(std::min<std::uint32_t>(run_, FLAG_RUNS - 1));
    const auto c1 = static_cast<std::size_t>(c1_);
    at_[0] = c1;
    at_[1] = FLAG_BY_C2 + (static_cast<std::size_t>(d1_) << 8 | c1);
    at_[2] = FLAG_BY_RUN_C1 + (run << 8 | c1);
    at_[3] = FLAG_BY_RUN + run;
    std::uint64_t total = 0;
    for (int v = 0; v < 256; ++v) total += weight_of(v);
    const std::uint32_t own = weight_of(c1_);
    flag_x_ = {counter_logit(flag_counters_[at_[0]]),
               s_.order2 ? counter_logit(flag_counters_[at_[1]]) : 0,
               counter_logit(flag_counters_[at_[2]]),
               counter_logit(flag_counters_[at_[3]]),
               ratio_logit(total - own, own),
               BIAS};
    // The counter's low 16 bits, capped at 7, choose among eight sets per run bucket: bucket 2
    // with a count of 5 is set 21.
    run_set_ = static_cast<std::size_t>(run_bucket(run_)) * 8 + std::min<counter>(flag_counters_[at_[0]] & 0xFFFF, 7);
    y_[0] = flag_mixer_.dot(run_set_, flag_x_);
    p_run_ = squash(y_[0]);
    int p = p_run_;
    if (s_.sse >= 1) {
        sse1_row_ = c1 * APM_POINTS;
        // The refined value gets three quarters of the say: 2000 and a refined 2400 give (2000 +
        // 7200) >> 2 = 2300.
        p = (p + 3 * apm_p(&flag_sse1_[sse1_row_], y_[0], &sse1_at_)) >> 2;
    }
    if (s_.sse >= 2) {
        sse2_row_ = run * APM_POINTS;
        p = (p + apm_p(&flag_sse2_[sse2_row_], y_[0], &sse2_at_)) >> 1;
    }
    // Neither outcome may reach probability 0, since either can still occur.
    return std::clamp(p, 1, 4095);
}

int reference_model::full_p(int state) {
    const int rq = run_bucket(run_);

    // The values whose code starts with c0 then 0 are low..mid-1, those
    // with c0 then 1 are mid..high-1.
    const int width = 1 << (8 - bits_);
    // The mask drops c0's leading 1. For c0 = 5 (binary 101) after two bits, width is 64 and low
    // is 320 & 255 = 64, so mid is 96 and high 128.
    const int low = (c0_ << (8 - bits_)) & 255;
    const int mid = low + width / 2;
    const int high = low + width;
    int least0 = 255, least1 = 255;
    std::uint32_t sum0 = 0, sum1 = 0;
    for (int v = low; v < high; ++v) {
        const int r = rank_[static_cast<std::size_t>(v)];
        const std::uint32_t count = weight_of(v);
        if (v < mid) {
            least0 = std::min(least0, r);
            sum0 += count;
        } else {
            least1 = std::min(least1, r);
            sum1 += count;
        }
    }
    const int ranks = rank_bucket(least0) * RANK_BUCKETS + rank_bucket(least1);

    at_[4] = static_cast<std::size_t>((ranks << 3 | bits_) << 3 | rq);
    x_[4] = counter_logit(rank_counters_[at_[4]]);
    x_[5] = ratio_logit(sum0, sum1);
    x_[6] = BIAS;

    run_set_ = static_cast<std::size_t>(state);
    rank_set_ = static_cast<std::size_t>(ranks << 3 | bits_);
    y_[0] = run_mixer_.dot(run_set_, x_);
    y_[1] = rank_mixer_.dot(rank_set_, x_);
    y_[2] = BIAS;
    p_run_ = squash(y_[0]);
    p_rank_ = squash(y_[1]);
    const int final_logit = final_mixer_.dot(0, y_);
    p_final_ = squash(final_logit);

    int p = p_final_;
    if (s_.sse >= 1) {
        sse1_row_ = static_cast<std::size_t>(c1_ << 8 | c0_) * APM_POINTS;
        p = (p + 3 * apm_p(&sse1_[sse1_row_], final_logit, &sse1_at_)) >> 2;
    }
    // p() has already set sse2_row_ from the run state, before calling here.
    if (s_.sse >= 2) p = (p + apm_p(&sse2_[sse2_row_], final_logit, &sse2_at_)) >> 1;
    return std::clamp(p, 1, 4095);
}

void reference_model::update_flag(int bit) {
    for (std::size_t i = 0; i < 4; ++i)
        if (i != 1 || s_.order2) counter_update(flag_counters_[at_[i]], bit, s_.limit);
    // The error is measured against the mixer's own output, before SSE and clamping: with p_run_
    // at 3000 a 1 gives 1096, a 0 gives -3000.
    flag_mixer_.learn(run_set_, flag_x_, (bit << 12) - p_run_, s_.mixer_rate);
    if (s_.sse >= 1) apm_update(&flag_sse1_[sse1_row_], sse1_at_, bit);
    if (s_.sse >= 2) apm_update(&flag_sse2_[sse2_row_], sse2_at_, bit);
    flag_next_ = false;
    // After a 0 the same byte goes on bit by bit; c0_ and bits_ are still as end_byte() reset
    // them.
    escaped_ = !bit;
}

bool reference_model::update(int bit) {
    if (flag_next_) {
        update_flag(bit);
        if (bit) end_byte(c1_);
        return bit;
    }
    counter_update(order0_[at_[0]], bit, s_.limit);
    counter_update(order1_[at_[1]], bit, s_.limit);
    if (s_.order2) counter_update(order2_[at_[2]], bit, s_.limit);
    counter_update(run_counters_[at_[3]], bit, s_.limit);
    counter_update(rank_counters_[at_[4]], bit, RANK_LIMIT);
    run_mixer_.learn(run_set_, x_, (bit << 12) - p_run_, s_.mixer_rate);
    rank_mixer_.learn(rank_set_, x_, (bit << 12) - p_rank_, s_.mixer_rate);
    final_mixer_.learn(0, y_, (bit << 12) - p_final_, FINAL_RATE);
    if (s_.sse >= 1) apm_update(&sse1_[sse1_row_], sse1_at_, bit);
    if (s_.sse >= 2) apm_update(&sse2_[sse2_row_], sse2_at_, bit);

    c0_ = c0_ << 1 | bit;
    ++bits_;
    // After the flag said no, the last bit of a byte that agrees with c1
    // so far is the other one.
    if (bits_ == 7 && escaped_ && c0_ == (c1_ | 256) >> 1) {
        c0_ = c0_ << 1 | (~c1_ & 1);
        ++bits_;
    }
    if (bits_ < 8) return false;
    end_byte(c0_ & 255);
    return true;
}

void reference_model::end_byte(int b) {
    last_byte_ = b;
    c0_ = 1;
    bits_ = 0;
    escaped_ = false;
    // The rank is read before the move to front, so the count goes to the rank the byte was
    // predicted at.
    const int r = rank_[static_cast<std::size_t>(b)];
    rank_count_[static_cast<std::size_t>(r)] += RANK_STEP;
    rank_total_ += RANK_STEP;
    if (rank_total_ > RANK_TOTAL) {
        rank_total_ = 0;
        // Halving rounds up, so 33 becomes 17 and 1 stays 1: no count reaches zero. The total is
        // rebuilt from the halved counts.
        for (std::uint32_t& c : rank_count_) rank_total_ += c = (c + 1) / 2;
    }
    // The window of the last VALUE_WINDOW bytes.
    ++value_count_[static_cast<std::size_t>(b)];
    // Once the window is full, this slot holds its oldest byte, which must leave the counts before
    // the next line overwrites it.
    if (coded_ >= VALUE_WINDOW) --value_count_[recent_[coded_ % VALUE_WINDOW]];
    recent_[coded_ % VALUE_WINDOW] = static_cast<std::uint8_t>(b);
    ++coded_;
    // Only values ahead of b move back: with r = 3, ranks 0, 1, 2 become 1, 2, 3 and b takes 0.
    // With r = 0 nothing changes.
    for (int& other : rank_)
        if (other < r) ++other;
    rank_[static_cast<std::size_t>(b)] = 0;

    if (b == c1_) {
        ++run_;
    } else {
        // d1_ changes only when a run ends, so it stays the byte before the run however long that
        // grows.
        d1_ = c1_;
        c1_ = b;
        run_ = 1;
    }
    // With run_min = 1 every byte after the first opens with a flag.
    flag_next_ = run_ >= static_cast<std::uint32_t>(s_.run_min);
}

}  // namespace ari::models::cm
