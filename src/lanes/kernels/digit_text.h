// The renderer's twelve digits as text over one set of lane steps. Stands
// inside a set's region (set_region.h).

template <typename Lanes>
struct DigitText {
  static void put_twelve_digits(char* out, std::uint64_t digits) {
    constexpr std::uint64_t ten_to_4 = 10000;
    constexpr std::uint64_t ten_to_8 = 100000000;
    // Three groups of four, most significant first.
    const std::uint64_t first = digits / ten_to_8;
    const std::uint64_t rest = digits - first * ten_to_8;
    const std::uint64_t second = rest / ten_to_4;
    Lanes::put_digit_groups(out, first, second, rest - second * ten_to_4);
  }
};
