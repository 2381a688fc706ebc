// The encoder program's entry, callable in-process.
#pragma once

namespace programs::ostrel {

// Runs ostrel over `argv` (argv[0] the program name) and returns 0 after the last frame. Every
// fatal condition prints its message and throws programs::ProcessExit{1}; all files the run
// opened are closed by then.
int run_ostrel(int argc, char** argv);

}  // namespace programs::ostrel
