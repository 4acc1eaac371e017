// A token of the printed shape, [sign]d.<k digits>E<sign>dd, read by the
// tables of printed_shape.h in the steps of one set of lanes: what the
// scanner's fast paths share. Stands inside a set's region (set_region.h).

template <typename Lanes>
struct PrintedShapeReader {
  using Bytes = typename Lanes::Bytes;

  // The number whose digits are the 16 byte values, the first the most significant.
  static std::uint64_t sixteen_digits_value(Bytes values) {
    const EightDigitHalves halves = Lanes::sixteen_digits_halves(values);
    return halves.first * 100000000ULL + halves.last;
  }

  // The exponent that ends a printed token: its two digits are the last
  // lanes of the tail (as digit values), `sign` the byte before them.
  // Without a branch, since both signs are common: in a set marked pext, by
  // one look-up of the sign's and the digits' bits (written_exponent.h),
  // else by arithmetic on the digits.
  static int exponent(Bytes tail, [[maybe_unused]] char sign) {
    if constexpr (exponent_by_pext) {
      const std::uint64_t index =
          bits_by_pext(Lanes::last_eight_lanes(tail), written_exponent_bits);
      return written_exponents[index];
    } else {
      const unsigned digits = Lanes::last_two_lanes(tail);
      const auto magnitude = static_cast<int>((digits & 0xFF) * 10 + (digits >> 8));
      const int flip = -static_cast<int>(sign == '-');
      return (magnitude ^ flip) - flip;
    }
  }

#if defined(__x86_64__)
  // The bits of `word` where `mask` has ones, packed from bit 0 up: the one
  // instruction pext (BMI2), written out so that it stands in a marked
  // set's code alone, whatever the set's target.
  GRADPACK_LANE_STEP std::uint64_t bits_by_pext(std::uint64_t word, std::uint64_t mask) {
    std::uint64_t bits;
    asm("pextq %2, %1, %0" : "=r"(bits) : "r"(word), "rm"(mask));
    return bits;
  }
#endif

  // The n (shortest_printed to longest_printed) bytes at `digits`, taken to
  // read d.<n - 6 digits>E<sign>dd without a check, as their decimal parts;
  // `tail` is Lanes::digit_values_at(digits + n - 16).
  static PrintedValue value(const char* digits, int n, Bytes tail) {
    const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
    const char* const token_end = digits + n;
    std::uint64_t mantissa = sixteen_digits_value(Lanes::select(tail, shape.tail_mantissa));
    if (n > longest_in_tail) {
      const Bytes head = Lanes::digit_values_at(digits);
      mantissa += sixteen_digits_value(Lanes::select(head, shape.head_mantissa)) *
                  decimal::integer_powers_of_ten[shape.fraction_digits_in_tail];
    }
    return {mantissa, exponent(tail, token_end[-3]) - (n - 6)};
  }

  // The mantissa of the n (shortest_printed to longest_in_tail) bytes at
  // `digits`, taken to read d.<n - 6 digits>E<sign>dd without a check, as
  // twelve digits (the first of them the token's first, zeros after its
  // last) in four groups of three, packed as a value cell holds them; `tail`
  // as for value.
  static std::uint64_t digit_groups(int n, Bytes tail) {
    const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
    return Lanes::three_digit_groups(Lanes::select(tail, shape.tail_groups));
  }

  // The digits of the n (18 to longest_printed) bytes at `digits`, taken to
  // read d.<n - 6 digits>E<sign>dd without a check; `tail` as for value.
  static PrintedLongDigits long_digits(const char* digits, int n, Bytes tail) {
    const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
    const Bytes head = Lanes::digit_values_at(digits);
    return {Lanes::three_digit_groups(Lanes::select(head, shape.head_groups)),
            Lanes::sixteen_digits_halves(Lanes::select(tail, shape.tail_rest)).last / 10};
  }

  // A token of the printed shape as its decimal parts, every byte checked,
  // with one or two loads and no loop or call. False when the token has
  // another shape, or when the 16 bytes before its end reach outside the
  // field that starts at `begin`.
  static bool parts(const char* token, int length, const char* begin, std::uint64_t& mantissa,
                    int& scale) {
    const int sign_length = static_cast<int>((token[0] == '-') | (token[0] == '+'));
    const int n = length - sign_length;
    if (n < shortest_printed || n > longest_printed || token + length - begin < 16) return false;
    const PrintedShape& shape = printed_shapes[static_cast<std::size_t>(n)];
    const char* const digits = token + sign_length;
    const char* const token_end = token + length;
    const Bytes tail = Lanes::digit_values_at(token_end - 16);
    const char exponent_sign = token_end[-3];
    bool printed = ((Lanes::digit_lanes(tail) & shape.tail_digits) == shape.tail_digits) &
                   (digits[1] == '.') & ((token_end[-4] | 0x20) == 'e') &
                   ((exponent_sign == '-') | (exponent_sign == '+'));
    const PrintedValue read = value(digits, n, tail);
    if (n > longest_in_tail) {
      printed &= (Lanes::digit_lanes(Lanes::digit_values_at(digits)) & shape.head_digits) ==
                 shape.head_digits;
    }
    mantissa = read.mantissa;
    scale = read.scale;
    return printed;
  }

  // Whether the token of `length` bytes at `token` has the printed shape.
  static bool has_shape(const char* token, int length, const char* begin) {
    std::uint64_t mantissa = 0;
    int scale = 0;
    return parts(token, length, begin, mantissa, scale);
  }

  // True, the value assigned, when the token of `length` bytes at `token`,
  // in a record that starts at `record_begin`, has the printed shape.
  static bool read_printed(const char* token, int length, const char* record_begin, double& value) {
    std::uint64_t mantissa = 0;
    int scale = 0;
    if (!parts(token, length, record_begin, mantissa, scale)) return false;
    // Two exponent digits: far inside the range, so the conversion cannot fail.
    (void)decimal::to_binary(mantissa, scale, token[0] == '-', value);
    return true;
  }
};
