// The decoder program's entry, callable in-process.
#pragma once

namespace programs::palvo {

struct DecoderRun;

// Runs palvo over `argv` (argv[0] the program name) and returns 0 at the end of the input.
// Every fatal condition prints its message and throws programs::ProcessExit{1}; all files the run
// opened are closed by then.
int run_palvo(int argc, char** argv);

// The same with the caller's (fresh) run state, left for inspection afterwards.
int run_palvo(DecoderRun& run, int argc, char** argv);

}  // namespace programs::palvo
