// The programs' files and console as both open them: standard streams guarded at start, output
// names derived, the input checked to be readable, the output opened against the input.
#pragma once

#include <cstdio>
#include <string>

namespace programs {

// Called first thing by each program. Opens /dev/null on each of descriptors 0-2 that is
// closed, so that no file the run opens takes one of them and receives console lines. Then
// sets the console (programs::console) to stderr when descriptor 1 was open and `output_path`
// names an existing file that is the one open there (same device and inode, whatever the name:
// /dev/stdout, /proc/self/fd/1, a regular file's own name), to stdout otherwise.
void start_console(const std::string& output_path);

// `name` with its extension (a "." after the last "/", ":" or "\") replaced by `extension`, or
// with `extension` appended when it has none.
std::string make_output_name(const std::string& name, const std::string& extension);

// Opens `path` for binary reading; nullptr when it cannot be opened or is not a file, pipe,
// socket or device (a directory opens, but every read of it fails).
std::FILE* open_input(const std::string& path);

// Ends the process with "Give an output file name when the input is not a regular file...\n"
// on the console, status 1, when no output name was given and `input` is open on a pipe, a
// device or a socket: the name derived from such an input (/dev/stdin.mp2) is no place to write.
void require_output_name(std::FILE* input, bool output_named);

enum class OutputError { NONE, CANNOT_CREATE, IS_INPUT };

// Opens (or creates) `path` for binary writing without truncating it, compares the open file
// with the open `input` by device and inode, and only then truncates it (a regular file), so
// that nothing swapped in between can make it destroy the input. nullptr and `error` set when
// it cannot be created or is the input.
std::FILE* open_output(const std::string& path, std::FILE* input, OutputError& error);

}  // namespace programs
