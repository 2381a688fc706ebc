// The decoder program's entry, callable in-process.
#pragma once

namespace decoder {

// Runs palvo over `argv` (argv[0] the program name) and returns 0 at the end of the input.
// Every fatal condition prints its message and throws format::ProcessExit{1}; all files the run
// opened are closed by then.
int run_palvo(int argc, char** argv);

}  // namespace decoder
