/*
 * Hands the command-line arguments to RunProgram and returns its exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) {
  return rastrix::RunProgram(argc, argv);
}
