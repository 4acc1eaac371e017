// Placeholder rendering until the exact integer renderer lands.
#include "output/render_real.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gradpack {

void render_real(double value, char* field) {
  std::memset(field, ' ', field_width);
  if (std::isnan(value)) { std::memcpy(field + 17, "NaN", 3); return; }
  if (std::isinf(value)) {
    if (value < 0) std::memcpy(field + 11, "-Infinity", 9); else std::memcpy(field + 12, "Infinity", 8);
    return;
  }
  if (value == 0) { std::memcpy(field, "  0.000000000000D+00", 20); return; }
  char text[40];
  std::snprintf(text, sizeof text, "%.11e", std::fabs(value));
  int exponent = std::atoi(text + 14) + 1;
  char out[21];
  char* p = out;
  *p++ = ' ';
  *p++ = value < 0 ? '-' : ' ';
  *p++ = '0'; *p++ = '.';
  *p++ = text[0];
  std::memcpy(p, text + 2, 11); p += 11;
  int magnitude = std::abs(exponent);
  if (magnitude <= 99) { *p++ = 'D'; *p++ = exponent < 0 ? '-' : '+'; *p++ = char('0' + magnitude / 10); *p++ = char('0' + magnitude % 10); }
  else { *p++ = exponent < 0 ? '-' : '+'; *p++ = char('0' + magnitude / 100); *p++ = char('0' + magnitude / 10 % 10); *p++ = char('0' + magnitude % 10); }
  std::memcpy(field, out, 20);
}

}  // namespace gradpack
