// The fast path for a text field of real values (scan_fast.h) over one set
// of lane steps. Stands inside a set's region (set_region.h).
//
// The field is classified once, 16 bytes at a time and in place: one bit per
// byte says "blank", bytes past the field's end reading as blanks, and the
// tokens are found in this bit mask alone. Each token is read by the two
// ends of the one reading of a real token: a token printed the way row lines
// print values, [-]d.<digits>E<sign>dd, is checked and converted in one or
// two registers, any other number token by the full value syntax in its
// place. Only the token's own bytes, and those of the field around it, are
// ever read.

namespace field_scan {

// The masks cover fields of up to this many bytes (64 per word); longer
// fields go to the general scanner.
constexpr std::size_t largest_field = 1024;
constexpr std::size_t mask_words = largest_field / 64 + 1;  // one word of blanks past the end
// Fields shorter than this are copied, blank-padded, before they are read.
constexpr std::size_t smallest_in_place = 16;

// The field's bytes and their blank mask, all computed at once;
// the word after the field's last is all blanks.
template <typename Lanes>
class FieldMasks {
 public:
  explicit FieldMasks(std::string_view field) : size_(field.size()) {
    if (size_ >= smallest_in_place) {
      data_ = field.data();
    } else {
      std::memset(short_copy_, ' ', sizeof short_copy_);
      if (size_ > 0) std::memcpy(short_copy_, field.data(), size_);
      data_ = short_copy_;
      size_ = sizeof short_copy_;
    }
    words_ = (size_ + 63) / 64;
    const std::size_t full_chunks = size_ / 16;
    const auto valid = static_cast<int>(size_ % 16);
    std::uint64_t blank = 0;
    for (std::size_t chunk = 0; chunk < 4 * words_; ++chunk) {
      std::uint32_t bits = 0xFFFF;
      if (chunk < full_chunks) {
        bits = Lanes::blank_lanes(Lanes::load(data_ + 16 * chunk));
      } else if (chunk == full_chunks && valid != 0) {
        // The field's last bytes, moved to the front of the register, zeros
        // (not blanks) after them.
        bits = Lanes::blank_lanes(Lanes::last_bytes_in_front(data_ + size_, valid));
        bits |= (0xFFFFU << valid) & 0xFFFFU;
      }
      blank |= std::uint64_t{bits} << (16 * (chunk % 4));
      if (chunk % 4 == 3) {
        blank_[chunk / 4] = blank;
        blank = 0;
      }
    }
    blank_[words_] = ~std::uint64_t{0};
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The number of words before the all-blank one.
  std::size_t words() const { return words_; }

  std::uint64_t blank(std::size_t word) const { return blank_[word]; }

 private:
  const char* data_ = nullptr;
  std::size_t size_;
  std::size_t words_;
  std::uint64_t blank_[mask_words];
  char short_copy_[smallest_in_place * 4];
};

// 64 bits of a mask from bit `position` on (word `position / 64` and the
// next one computed).
static inline std::uint64_t bits_from(std::uint64_t low_word, std::uint64_t high_word,
                                      unsigned shift) {
  return (low_word >> shift) | ((high_word << 1) << (63 - shift));
}

template <typename Lanes>
int scan_reals_by(std::string_view field, int count, double* targets, std::size_t& stopped_at,
                  OtherTokenReading read_other) {
  stopped_at = 0;
  if (field.size() > largest_field) return 0;
  FieldMasks<Lanes> masks(field);
  const char* const begin = masks.data();
  std::size_t position = 0;
  for (int i = 0; i < count; ++i) {
    stopped_at = position < field.size() ? position : field.size();
    std::uint64_t blank = 0;
    int start = 0;
    int length = 0;
    for (;;) {
      const std::size_t word = position / 64;
      if (word >= masks.words()) return i;  // only blanks from here
      const auto shift = static_cast<unsigned>(position % 64);
      blank = bits_from(masks.blank(word), masks.blank(word + 1), shift);
      start = std::countr_one(blank);
      if (start == 64) {  // all blank
        position += 64;
        if (position >= masks.size()) return i;
        continue;
      }
      length = std::countr_zero(blank >> start);
      if (start + length < 64) break;  // the token ends within these bits
      if (start == 0) return i;        // 64 bytes or longer
      position += static_cast<std::size_t>(start);
      stopped_at = position;
    }
    const char* const token = begin + position + static_cast<std::size_t>(start);
    const std::string_view text{token, static_cast<std::size_t>(length)};
    if (!PrintedShapeReader<Lanes>::read_printed(token, length, begin, targets[i]) &&
        !read_other(text, targets[i])) {
      // The token is refused (another item may begin in it: a separator, a
      // repeat, a pair, a truth value), or the general scanner may read it
      // to another end (a not-a-number's text in parentheses): the general
      // scanner takes it, and the rest of the field, as from the start.
      stopped_at = static_cast<std::size_t>(token - begin);
      return i;
    }
    position += static_cast<std::size_t>(start + length);
  }
  return count;
}

}  // namespace field_scan
