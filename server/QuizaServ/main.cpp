/*
 * Runs the server by passing its command line to QuizaServMain and returning its exit code.
 */
#include "server/ui/QuizaServMain.h"

int main(int argc, char** argv) {
  return QuizaServMain(argc, argv);
}
