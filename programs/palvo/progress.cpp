#include "programs/palvo/progress.h"

namespace programs::palvo {

void append_progress_line(std::string& text, uint64_t number) {
  // "Frame:%6lu\r" by hand: a formatted print per frame is a few per cent of a threaded run,
  // all of it in the serial part.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  text.append("Frame:");
  if (n < 6) text.append(static_cast<std::size_t>(6 - n), ' ');
  while (n > 0) text.push_back(digits[--n]);
  text.push_back('\r');
}

}  // namespace programs::palvo
