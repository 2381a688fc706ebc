#include "encoder/ostrel.h"
#include "format/fatal.h"

int main(int argc, char** argv) {
  try {
    return encoder::run_ostrel(argc, argv);
  } catch (const format::ProcessExit& exit) {
    return exit.status;
  }
}
