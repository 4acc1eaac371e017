// RowLayout::scan over one set of lane steps: the field checked against the
// learned layout, class_step bytes at a time, and its values read from their
// places. Stands inside a set's region (set_region.h).

template <typename Lanes>
struct RowLayoutSteps {
  using Reader = PrintedShapeReader<Lanes>;
  using Bytes = typename Lanes::Bytes;

  // Whether any byte of the field's `size` (at least 16) bytes is of a class
  // its place does not allow: class_step bytes at a time, the last step
  // ending at the field's end, or by the next narrower set of steps when the
  // field is shorter than one step.
  static bool rejects_any(const char* text, const unsigned char* allowed, std::size_t size) {
    constexpr std::size_t step = Lanes::class_step;
    if constexpr (requires { typename Lanes::Narrower; }) {
      if (size < step)
        return RowLayoutSteps<typename Lanes::Narrower>::rejects_any(text, allowed, size);
    }
    typename Lanes::ClassBits rejected = 0;
    std::size_t at = 0;
    for (; at + step <= size; at += step) {
      rejected |= Lanes::rejected_classes(text + at, allowed + at, printed_classes);
    }
    if (at < size) {
      rejected |=
          Lanes::rejected_classes(text + size - step, allowed + size - step, printed_classes);
    }
    return rejected != 0;
  }

  // One value of the layout, its `length` bytes from the first digit at
  // `digits`, `tail` the 16 bytes that end it as digit values, as its cell.
  static bool convert(const char* digits, int length, Bytes tail, bool negative,
                      decimal::ValueCell& target) {
    // d.<length - 6 digits>E<sign>dd: E is the written exponent plus one.
    // With a first digit other than 0 and at most twelve digits, its digits
    // are gathered from the lanes, and its two exponent digits keep it
    // inside the range of decimal cells.
    const int exponent = Reader::exponent(tail, digits[length - 3]) + 1;
    const auto binary = [digits, length, tail, negative](double& value) {
      const PrintedValue parts = Reader::value(digits, length, tail);
      return decimal::to_binary(parts.mantissa, parts.scale, negative, value);
    };
    if (length <= longest_in_tail && digits[0] != '0') [[likely]] {
      return decimal::to_cell<true>(
          {Reader::digit_groups(length, tail), 0, length - 5, exponent, negative}, binary, target);
    }
    decimal::DecimalParts parts;
    if (length >= longest_in_tail + 2 && digits[0] != '0') {
      const PrintedLongDigits long_digits = Reader::long_digits(digits, length, tail);
      parts = {long_digits.packed_groups, long_digits.rest_seven, length - 5, exponent, negative};
    } else {
      const PrintedValue value = Reader::value(digits, length, tail);
      parts = decimal::decimal_parts_of(value.mantissa, value.scale, negative);
    }
    return decimal::to_cell(parts, binary, target);
  }

  // The kept values of a field whose layout has digit lanes, every byte's
  // class checked and the whole row's cells built at once; a value whose first digit is 0 is
  // taken one at a time, as without them.
  static bool take_digits_at_once(const LearnedRow& row, const char* text,
                                  decimal::ValueCell* targets, int kept) {
    using decimal::bits_of;
    using decimal::decimal_cell_of_groups;
    // At most twelve digits, the first not 0, and two exponent digits: the
    // 12-digit rule holds, as in convert; the cell's exponent is the
    // written one plus one.
    constexpr std::uint64_t written_zero = bits_of(decimal_cell_of_groups(0, 1, false));
    constexpr std::uint64_t exponent_unit =
        bits_of(decimal_cell_of_groups(0, 2, false)) - written_zero;
    static_assert(std::has_single_bit(exponent_unit),
                  "the exponent's code stands in bits of its own");
    constexpr std::uint64_t negative = bits_of(decimal_cell_of_groups(0, 1, true)) ^ written_zero;
    static_assert(sizeof(decimal::ValueCell) == sizeof(std::uint64_t));
    const int checked = Lanes::row_cells(
        text, row.size, row.accepted, printed_classes, row.digit_lanes, row.digit_lane_bits,
        row.mark_lanes, row.mark_lane_bits, written_zero, std::countr_zero(exponent_unit), negative,
        kept, reinterpret_cast<std::uint64_t*>(targets));
    if (checked < 0) return false;
    auto first_zero = static_cast<unsigned>(checked);
    for (; first_zero != 0; first_zero &= first_zero - 1) {
      const int j = std::countr_zero(first_zero);
      if (!take_value(row.values[j], text, targets[j])) return false;
    }
    return true;
  }

  // One value of a field whose bytes' classes are checked, from its place in
  // the learned layout.
  [[gnu::always_inline]] static bool take_value(const LearnedRow::Value& place, const char* text,
                                                decimal::ValueCell& target) {
    const char* const digits = text + place.digits_at;
    return convert(digits, place.length, Lanes::digit_values_at(digits + place.length - 16),
                   text[place.sign_at] == '-', target);
  }

  static bool scan(const LearnedRow& row, std::string_view field, int count,
                   decimal::ValueCell* targets, int kept) {
    const std::size_t size = row.size;
    if (field.size() != size || count != row.count || size == 0) return false;
    const char* const text = field.data();
    if constexpr (requires { &Lanes::row_cells; }) {
      if (row.digits_at_once && kept > 0) return take_digits_at_once(row, text, targets, kept);
    }
    if (rejects_any(text, row.accepted, size)) return false;
    for (int j = 0; j < kept; ++j) {
      if (!take_value(row.values[j], text, targets[j])) return false;
    }
    return true;
  }
};
