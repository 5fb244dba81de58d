/*
 * Hands the command line to QuizaSetupMain and returns its result as the exit status.
 */
#include "setup/QuizaSetupMain.h"

int main(int argc, char** argv) {
  return QuizaSetupMain(argc, argv);
}
