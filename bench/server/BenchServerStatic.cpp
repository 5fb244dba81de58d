// Serves <folder>/DocumentRoot on 127.0.0.1:<port> with the server core until SIGINT or
// SIGTERM. Used by run-static.sh; prints "listening <port>" once it accepts connections.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/core/HTTPWebServInfoLog.h"
#include "server/core/HTTPWebServServerSocket.h"
#include "server/core/QuizaWebServProc.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <port> <folder holding DocumentRoot>\n", argv[0]);
    return 2;
  }
  if (::chdir(argv[2]) != 0) {
    std::perror("chdir");
    return 1;
  }
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);  // every thread started below inherits it

  QuizaWebServProcClass Chain;
  HTTPWebServServerSocketClass Server;
  Server.SetProcessor(&Chain);
  Server.SetLog(&HTTPWebServInfoLog);
  HTTPWebServServerSocketClass::OptionsType Options;
  Options.Address = "127.0.0.1";
  Server.SetOptions(Options);
  std::string Error;
  if (HTTPWebServStart(Server, static_cast<std::uint16_t>(std::atoi(argv[1])), Error) !=
      HTTPWebServStartResult::Started) {
    std::fprintf(stderr, "cannot start: %s\n", Error.c_str());
    return 1;
  }
  std::printf("listening %u\n", static_cast<unsigned>(Server.GetPort()));
  std::fflush(stdout);
  int Signal = 0;
  sigwait(&Signals, &Signal);
  HTTPWebServStop(Server);
  return 0;
}
