#pragma once

// The lane steps in plain C++, for every processor: 16 bytes held as two
// 64-bit words, each test of every lane done on eight bytes at once.
// Stands inside a set's region (set_region.h).

static_assert(std::endian::native == std::endian::little,
              "the lanes are read as little-endian words");

struct PlainLanes {
  // Lane 0 in the lowest byte of the first word.
  struct Bytes {
    std::uint64_t word[2];
  };

  static constexpr std::size_t class_step = 16;
  using ClassBits = std::uint32_t;

  static Bytes load(const void* p) {
    Bytes lanes;
    std::memcpy(lanes.word, p, sizeof lanes.word);
    return lanes;
  }

  // The bytes at `p` as digit values (a digit's byte less '0'), modulo 256.
  static Bytes digit_values_at(const char* p) {
    Bytes lanes = load(p);
    for (std::uint64_t& w : lanes.word) w = byte_words::bytes_less(w, '0');
    return lanes;
  }

  // Which of 16 byte values are digit values (0 to 9), one bit each.
  static std::uint32_t digit_lanes(Bytes values) {
    return byte_words::gathered(byte_words::bytes_below_ten(values.word[0]),
                                byte_words::bytes_below_ten(values.word[1]));
  }

  // Which of 16 bytes are zero, one bit each.
  static std::uint32_t zero_lanes(Bytes values) {
    return byte_words::gathered(byte_words::zero_bytes(values.word[0]),
                                byte_words::zero_bytes(values.word[1]));
  }

  // Which of 16 bytes are blanks, one bit each.
  static std::uint32_t blank_lanes(Bytes text) {
    const std::uint64_t blanks = byte_words::each_byte(' ');
    return zero_lanes(Bytes{{text.word[0] ^ blanks, text.word[1] ^ blanks}});
  }

  // The lanes of `values` in the given order.
  static Bytes select(Bytes values, const LaneOrder& order) {
    unsigned char from[16];
    unsigned char selected[16];
    std::memcpy(from, values.word, sizeof from);
    for (int i = 0; i < 16; ++i) {
      const unsigned char lane = order.lane[i];
      selected[i] = (lane & no_lane) != 0 ? 0 : from[lane & 0x0F];
    }
    return load(selected);
  }

  // The `valid` (1 to 15) bytes before `end` moved to the front lanes, zeros
  // (not blanks) after them.
  static Bytes last_bytes_in_front(const char* end, int valid) {
    unsigned char bytes[16] = {};
    std::memcpy(bytes, end - valid, static_cast<std::size_t>(valid));
    return load(bytes);
  }

  // One bit for each of the class_step bytes at `text` whose classes, by
  // `classes`, share none with the byte of `allowed` at its place.
  static ClassBits rejected_classes(const char* text, const unsigned char* allowed,
                                    const NibbleClasses& classes) {
    ClassBits rejected = 0;
    for (std::size_t i = 0; i < class_step; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      const unsigned char found = classes.by_high.lane[byte >> 4] & classes.by_low.lane[byte & 15];
      rejected |= ClassBits{(found & allowed[i]) == 0} << i;
    }
    return rejected;
  }

  // The numbers whose digits are the first and the last eight byte values.
  static EightDigitHalves sixteen_digits_halves(Bytes values) {
    return {byte_words::eight_digits(values.word[0]), byte_words::eight_digits(values.word[1])};
  }

  // Four groups of three digit values, lanes 4g to 4g + 2 holding group g's
  // digits (the first the most significant) and lane 4g + 3 a zero, as the
  // numbers of the groups packed ten bits each, group 0 in the highest.
  static std::uint64_t three_digit_groups(Bytes values) {
    unsigned char bytes[16];
    std::memcpy(bytes, values.word, sizeof bytes);
    std::uint64_t packed = 0;
    for (int g = 0; g < 4; ++g) {
      const unsigned char* digit = bytes + 4 * g;
      packed = packed << 10 | (digit[0] * 100U + digit[1] * 10U + digit[2]);
    }
    return packed;
  }

  // Lanes 14 and 15, lane 14 in the low byte.
  static unsigned last_two_lanes(Bytes values) {
    return static_cast<unsigned>(values.word[1] >> 48);
  }

  // The text of three groups of four digits (each below 10^4), the first
  // the most significant, to out[0, 12); out[12, 16) gets scratch: the
  // order of the SSSE3 steps on 64-bit words, two words of digit values,
  // '0' added to each byte.
  static void put_digit_groups(char* out, std::uint64_t first, std::uint64_t second,
                               std::uint64_t third) {
    constexpr std::uint64_t zeros = 0x3030303030303030ULL;
    const std::uint64_t words[2] = {eight_digit_values(first, second) + zeros,
                                    eight_digit_values(third, 0) + zeros};
    std::memcpy(out, words, sizeof words);
  }

 private:
  // Two groups of four digits (each below 10^4) as eight digit values, one
  // per byte, `first` in the four lowest: each group split into hundreds,
  // each hundred into tens, by multiplications with reciprocals that are
  // exact below these bounds.
  static std::uint64_t eight_digit_values(std::uint64_t first, std::uint64_t second) {
    const std::uint64_t groups = first | (second << 32);
    const std::uint64_t hundreds_high = ((groups * 10486) >> 20) & ((0x7FULL << 32) | 0x7FULL);
    const std::uint64_t hundreds_low = groups - 100 * hundreds_high;
    const std::uint64_t hundreds = (hundreds_low << 16) + hundreds_high;
    std::uint64_t tens = ((hundreds * 103) >> 10) & 0x000F000F000F000FULL;
    tens += (hundreds - 10 * tens) << 8;
    return tens;
  }
};
