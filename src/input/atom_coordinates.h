#pragma once

namespace gradpack {

// x, y and z: an atom's gradient components, and its rows of the Hessian.
inline constexpr int coordinates_per_atom = 3;

}  // namespace gradpack
