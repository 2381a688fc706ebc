// The double nearest to pi, for every cosine, sine and window either program builds.
#pragma once

namespace format {

inline constexpr double PI = 3.141592653589793;

}  // namespace format
