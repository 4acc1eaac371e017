// generate_inputs: writes a deterministic pair of input files, mol.engrad and
// mol.hess, for a given atom count into a directory.
//
//   generate_inputs [--digits17] DIR NATOMS
//
// Every value is drawn from a hash of its position and a fixed seed, so the
// same arguments give the same bytes on every run and every machine. The
// digits are drawn directly as decimal text (no binary-to-decimal rendering),
// which keeps N = 3000 (about 1.6 GB) to a few seconds. A Hessian element's
// digits depend only on the unordered pair of its indices, so the matrix is
// symmetric.
//
// Default flavour: energy as %20.12f, gradient as %21.12f, Hessian rows of a
// 7-wide index and five %19.10E fields. --digits17: every value carries 17
// significant digits (energy and gradient in fixed notation, width 25; Hessian
// fields %25.16E).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t seed = 0x6a09e667f3bcc908ULL;

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// One hash per (stream, a, b): streams keep the energy, gradient, Hessian and
// trailing sections independent of each other.
std::uint64_t draw(std::uint64_t stream, std::uint64_t a, std::uint64_t b) {
  return mix(mix(mix(seed ^ stream) ^ a) ^ b);
}

constexpr std::uint64_t pow10(int e) {
  std::uint64_t p = 1;
  for (int i = 0; i < e; ++i) p *= 10;
  return p;
}

// Buffered sink: formats into a large block and hands it to fwrite whole.
class Sink {
 public:
  explicit Sink(const std::string& path) : path_(path), buf_(block_size) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) die("cannot create");
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() {
    if (file_ != nullptr) std::fclose(file_);
  }

  void close() {
    flush();
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) die("cannot close");
  }

  // Room for one line of at most `n` bytes.
  void reserve(std::size_t n) {
    if (used_ + n > buf_.size()) flush();
  }

  void put(char c) { buf_[used_++] = c; }
  void put(std::string_view s) {
    reserve(s.size());
    std::memcpy(buf_.data() + used_, s.data(), s.size());
    used_ += s.size();
  }
  void line(std::string_view s) {
    put(s);
    reserve(1);
    put('\n');
  }
  void blanks(int n) {
    for (int i = 0; i < n; ++i) put(' ');
  }

  // `text` (no sign) right-aligned in `width`, `neg` adding a '-'.
  void field(const char* text, std::size_t len, bool neg, int width) {
    int pad = width - static_cast<int>(len) - (neg ? 1 : 0);
    reserve(static_cast<std::size_t>(pad > 0 ? pad : 0) + len + 1);
    blanks(pad);
    if (neg) put('-');
    std::memcpy(buf_.data() + used_, text, len);
    used_ += len;
  }

  // Integer right-aligned in `width`, as printf's %*lld writes it.
  void integer(std::int64_t v, int width) {
    char tmp[24];
    char* p = tmp + sizeof tmp;
    std::uint64_t a = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
      *--p = static_cast<char>('0' + a % 10);
      a /= 10;
    } while (a != 0);
    std::size_t len = static_cast<std::size_t>(tmp + sizeof tmp - p);
    field(p, len, v < 0, width);
  }

  void newline() {
    reserve(1);
    put('\n');
  }

 private:
  static constexpr std::size_t block_size = std::size_t{8} << 20;

  [[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "generate_inputs: %s %s: %s\n", what, path_.c_str(), std::strerror(errno));
    std::exit(2);
  }

  void flush() {
    if (used_ == 0) return;
    if (std::fwrite(buf_.data(), 1, used_, file_) != used_) die("cannot write");
    used_ = 0;
  }

  std::string path_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
  FILE* file_ = nullptr;
};

// Decimal digits of v, exactly `n` of them (leading zeros kept).
void digits(std::uint64_t v, int n, char* out) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

int digit_count(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// The value units·10^-decimals in fixed notation with `decimals` decimals,
// right-aligned in `width`, as printf's %*.*f writes it.
void fixed(Sink& out, bool neg, std::uint64_t units, int decimals, int width) {
  char text[64];
  int nd = digit_count(units);
  std::size_t len = 0;
  if (nd <= decimals) {
    text[len++] = '0';
    text[len++] = '.';
    for (int i = 0; i < decimals - nd; ++i) text[len++] = '0';
    digits(units, nd, text + len);
    len += static_cast<std::size_t>(nd);
  } else {
    int whole = nd - decimals;
    digits(units, nd, text + 1);
    // shift the integer part left by one to make room for the point
    std::memmove(text, text + 1, static_cast<std::size_t>(whole));
    text[whole] = '.';
    len = static_cast<std::size_t>(nd) + 1;
  }
  out.field(text, len, neg, width);
}

// d.ddd…E±XX with `sig` significant digits (mantissa in [10^(sig-1), 10^sig)),
// right-aligned in `width`, as printf's %*.*E writes it.
void scientific(Sink& out, bool neg, std::uint64_t mantissa, int sig, int exponent, int width) {
  char text[48];
  char m[24];
  digits(mantissa, sig, m);
  std::size_t len = 0;
  text[len++] = m[0];
  text[len++] = '.';
  std::memcpy(text + len, m + 1, static_cast<std::size_t>(sig - 1));
  len += static_cast<std::size_t>(sig - 1);
  text[len++] = 'E';
  text[len++] = exponent < 0 ? '-' : '+';
  int a = exponent < 0 ? -exponent : exponent;
  text[len++] = static_cast<char>('0' + a / 10);
  text[len++] = static_cast<char>('0' + a % 10);
  out.field(text, len, neg, width);
}

struct Flavour {
  bool digits17 = false;
  int hess_sig() const { return digits17 ? 17 : 11; }
  int hess_width() const { return digits17 ? 25 : 19; }
  int grad_width() const { return digits17 ? 25 : 21; }
  int energy_width() const { return digits17 ? 25 : 20; }
};

enum Stream : std::uint64_t { s_energy = 1, s_grad, s_hess, s_freq, s_coord, s_charge };

// Hessian element (r, c), 0-based; symmetric by construction. Decimal
// exponent by kind: the diagonal is positive and large, couplings within one
// atom are next, near atoms smaller, distant ones down to 1e-6.
void hessian_value(Sink& out, const Flavour& f, std::int64_t r, std::int64_t c) {
  std::int64_t lo = r < c ? r : c;
  std::int64_t hi = r < c ? c : r;
  std::uint64_t h = draw(s_hess, static_cast<std::uint64_t>(lo), static_cast<std::uint64_t>(hi));
  std::uint64_t h2 = mix(h);
  int sig = f.hess_sig();
  std::uint64_t span = 9 * pow10(sig - 1);
  std::uint64_t mantissa = pow10(sig - 1) + h2 % span;
  int exponent;
  bool neg;
  std::int64_t atom_gap = hi / 3 - lo / 3;
  if (lo == hi) {
    exponent = (h & 3) == 0 ? -2 : -1;
    neg = false;
  } else if (atom_gap == 0) {
    exponent = -2 - static_cast<int>(h & 1);
    neg = (h >> 8) & 1;
  } else if (atom_gap <= 3) {
    exponent = -2 - static_cast<int>((h >> 2) % 3);
    neg = (h >> 8) & 1;
  } else {
    exponent = -3 - static_cast<int>((h >> 2) % 4);
    neg = (h >> 8) & 1;
  }
  scientific(out, neg, mantissa, sig, exponent, f.hess_width());
}

void write_engrad(const std::string& dir, std::int64_t natoms, const Flavour& f) {
  Sink out(dir + "/mol.engrad");
  out.line("#");
  out.line("# atom count");
  out.line("#");
  out.integer(natoms, 4);
  out.newline();
  out.line("#");
  out.line("# total energy, hartree");
  out.line("#");

  // Energy: about -37.6 hartree per atom, then random decimals.
  {
    std::uint64_t h = draw(s_energy, static_cast<std::uint64_t>(natoms), 0);
    std::uint64_t whole = static_cast<std::uint64_t>(natoms > 0 ? natoms : 1) * 37 + h % 997;
    int decimals = f.digits17 ? 17 - digit_count(whole) : 12;
    if (decimals < 1) decimals = 1;
    std::uint64_t units = whole * pow10(decimals) + mix(h) % pow10(decimals);
    fixed(out, true, units, decimals, f.energy_width());
    out.newline();
  }

  out.line("#");
  out.line("# gradient, hartree per bohr");
  out.line("#");
  for (std::int64_t i = 0; i < 3 * natoms; ++i) {
    std::uint64_t h = draw(s_grad, static_cast<std::uint64_t>(i), 0);
    int exponent = -2 - static_cast<int>(h % 5);  // 1e-6 .. 1e-1
    bool neg = (h >> 8) & 1;
    std::uint64_t r = mix(h);
    std::uint64_t units;
    int decimals;
    if (f.digits17) {
      units = pow10(16) + r % (9 * pow10(16));
      decimals = 16 - exponent;
    } else {
      int nd = 13 + exponent;  // significant digits that 12 decimals leave
      units = pow10(nd - 1) + r % (9 * pow10(nd - 1));
      decimals = 12;
    }
    fixed(out, neg, units, decimals, f.grad_width());
    out.newline();
  }

  out.line("#");
  out.line("# atomic numbers and coordinates, bohr");
  out.line("#");
  static const int elements[] = {6, 1, 1, 8, 6, 1, 7, 1};
  for (std::int64_t a = 0; a < natoms; ++a) {
    out.integer(elements[a % 8], 4);
    for (int k = 0; k < 3; ++k) {
      std::uint64_t h = draw(s_coord, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(k));
      fixed(out, (h >> 8) & 1, h % pow10(9), 7, 14);
    }
    out.newline();
  }
  out.close();
}

void write_hess(const std::string& dir, std::int64_t natoms, const Flavour& f) {
  Sink out(dir + "/mol.hess");
  const std::int64_t m = natoms > 0 ? 3 * natoms : 0;

  out.newline();
  out.line("$job");
  out.line("   task second derivatives");
  out.line("   method benchmark");
  out.line("   origin generate_inputs");
  out.newline();
  out.line("$energy");
  {
    std::uint64_t h = draw(s_energy, static_cast<std::uint64_t>(natoms), 0);
    std::uint64_t whole = static_cast<std::uint64_t>(natoms > 0 ? natoms : 1) * 37 + h % 997;
    fixed(out, true, whole * pow10(12) + mix(h) % pow10(12), 12, 20);
    out.newline();
  }
  out.newline();
  out.line("$settings");
  out.line("   units hartree/bohr^2");
  out.put("   atoms ");
  out.integer(natoms, 1);
  out.newline();
  out.line("   step 0.005");
  out.newline();

  out.line("$hessian");
  out.integer(m, 1);
  out.newline();
  const int width = f.hess_width();
  for (std::int64_t first = 0; first < m; first += 5) {
    std::int64_t last = first + 5 < m ? first + 5 : m;
    out.reserve(static_cast<std::size_t>(7 + 5 * width + 1));
    out.blanks(7);
    for (std::int64_t c = first; c < last; ++c) out.integer(c, width);
    out.newline();
    for (std::int64_t r = 0; r < m; ++r) {
      out.reserve(static_cast<std::size_t>(7 + 5 * width + 1));
      out.integer(r, 7);
      for (std::int64_t c = first; c < last; ++c) hessian_value(out, f, r, c);
      out.newline();
    }
  }

  out.newline();
  out.line("$frequencies");
  out.integer(m, 1);
  out.newline();
  for (std::int64_t i = 0; i < m; ++i) {
    std::uint64_t h = draw(s_freq, static_cast<std::uint64_t>(i), 0);
    out.integer(i, 6);
    std::uint64_t units = i < 6 ? 0 : (100 + h % 3500) * pow10(6) + mix(h) % pow10(6);
    fixed(out, false, units, 6, 16);
    out.newline();
  }
  out.newline();
  out.line("$charges");
  out.integer(natoms, 1);
  out.newline();
  for (std::int64_t a = 0; a < natoms; ++a) {
    std::uint64_t h = draw(s_charge, static_cast<std::uint64_t>(a), 0);
    out.integer(a, 6);
    fixed(out, (h >> 8) & 1, h % pow10(6), 6, 12);
    out.newline();
  }
  out.newline();
  out.close();
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: generate_inputs [--digits17] DIR NATOMS\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Flavour f;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--digits17")
      f.digits17 = true;
    else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9'))
      usage();
    else
      pos.emplace_back(a);
  }
  if (pos.size() != 2) usage();
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(pos[1].c_str(), &end, 10);
  if (errno != 0 || end == pos[1].c_str() || *end != '\0' || n < 0 || n > 100000) usage();
  write_engrad(pos[0], n, f);
  write_hess(pos[0], n, f);
  return 0;
}
