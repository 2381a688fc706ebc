// UTF-8 as a label's text must be: well formed, no overlong forms, surrogates or values past
// U+10FFFF.
#pragma once

#include <cstddef>

namespace format {

bool valid_utf8(const char* text, std::size_t size);

}  // namespace format
