// A Dynamic Label as the console shows it. The label comes from the stream, which is untrusted:
// no byte of it may reach the terminal as a control character.
#pragma once

#include <cstddef>
#include <string>

namespace programs::palvo {

// UTF-8 labels as they are when well formed, else with every byte above 0x7F shown as '?';
// EBU Latin labels' ASCII range as it is, other bytes as '?'; control characters (C0, DEL and
// C1) as '?' in either.
std::string printable_label(const char* label, std::size_t size, int charset);

}  // namespace programs::palvo
