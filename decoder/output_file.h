// Creating, checking and closing the decoder's output file.
#pragma once

#include <cstdio>
#include <string>

namespace decoder {

// True when `output_path` names the file `input_path` names: the same device and inode when
// both exist, otherwise the same canonical path (symbolic links and "." / ".." resolved).
bool names_same_file(const std::string& input_path, const std::string& output_path);

// Creates (or truncates) `path` for binary writing. Fatal with "Could not create '%s'...\n" on
// standard error when it cannot be created.
std::FILE* create_output(const std::string& path);

// Closes `file` and clears it. A pending write error or a failed close is fatal with
// "Could not write '%s'...\n" on standard output (status 1); an empty handle is left alone.
void close_output(std::FILE*& file, const std::string& path);

}  // namespace decoder
