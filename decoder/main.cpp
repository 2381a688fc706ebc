/*
 * Runs the decoder and turns a thrown ProcessExit into the exit status.
 */
#include "decoder/palvo.h"
#include "format/fatal.h"

int main(int argc, char** argv) {
  try {
    return decoder::run_palvo(argc, argv);
  } catch (const format::ProcessExit& exit) {
    return exit.status;
  }
}
