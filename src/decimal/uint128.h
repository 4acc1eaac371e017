#pragma once

namespace gradpack::decimal {

// The compiler's 128-bit unsigned integer: the full product of two 64-bit words.
__extension__ typedef unsigned __int128 uint128;

}  // namespace gradpack::decimal
