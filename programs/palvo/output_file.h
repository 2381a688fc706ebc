// Creating and closing the decoder's output file.
#pragma once

#include <cstdio>
#include <string>

namespace programs::palvo {

// Opens (or creates) `path` for binary writing and truncates it only once it is known not to be
// the open `input`. Fatal on standard error: "Output file '%s' is the input file...\n" when it
// is, "Could not create '%s'...\n" when it cannot be created.
std::FILE* create_output(const std::string& path, std::FILE* input);

// Closes `file` and clears it. A pending write error or a failed close is fatal with
// "Could not write '%s'...\n" on standard output (status 1); an empty handle is left alone.
void close_output(std::FILE*& file, const std::string& path);

}  // namespace programs::palvo
