// The results records of three cells built whole by a set's record render
// (its lanes' `Records`): in steps of eight records, the cells of each step
// checked at once. Stands inside a set's region (set_region.h).
//
// `Records` gives all_taken(cells, count), whether it takes every one of
// cells[0, count) in its registers, and render_taken(cells, records,
// exponent_texts, out) for records whose cells it all takes.

template <typename Records>
struct RecordSteps {
  // LaneSteps::render_records.
  static std::size_t render_records(const decimal::ValueCell* cells, std::size_t records,
                                    const char (*exponent_texts)[4], char* out) {
    constexpr std::size_t step = 8;
    using record_shape::per_record;
    using record_shape::record_bytes;
    std::size_t done = 0;
    while (done < records) {
      const decimal::ValueCell* const from = cells + done * per_record;
      char* const to = out + done * record_bytes;
      const std::size_t now = records - done < step ? records - done : step;
      if (!Records::all_taken(from, now * per_record)) [[unlikely]] {
        std::size_t taken = 0;
        while (Records::all_taken(from + taken * per_record, per_record)) ++taken;
        Records::render_taken(from, taken, exponent_texts, to);
        return done + taken;
      }
      Records::render_taken(from, now, exponent_texts, to);
      done += now;
    }
    return done;
  }
};

// The set's render_records: its lanes' record render, or none.
template <typename Lanes>
constexpr auto record_render_of() {
  using Render = std::size_t (*)(const decimal::ValueCell*, std::size_t, const char(*)[4], char*);
  if constexpr (requires { typename Lanes::Records; }) {
    return static_cast<Render>(&RecordSteps<typename Lanes::Records>::render_records);
  } else {
    return static_cast<Render>(nullptr);
  }
}
