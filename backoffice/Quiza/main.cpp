/*
 * Program entry point: passes the command line to QuizaBackOfficeMain and returns its exit code.
 */
#include "backoffice/mainwindow/QuizaBackOfficeMain.h"

int main(int argc, char** argv) {
  return QuizaBackOfficeMain(argc, argv);
}
