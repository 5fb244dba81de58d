/*
 * Runs the added processors in the order they were added, stopping before the next one once a
 * processor sets Handled or returns false. An empty list returns true with Handled untouched.
 */
#include "server/core/HTTPWebServProcMult.h"

HTTPWebServProcMultClass::HTTPWebServProcMultClass() = default;

HTTPWebServProcMultClass::~HTTPWebServProcMultClass() = default;

bool HTTPWebServProcMultClass::Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                                       HTTPOutResponceClass* Responce, bool& Handled) {
  bool Result = true;
  for (std::size_t I = 0; Result && !Handled && I < Processors.size(); ++I) {
    Result = Processors[I]->Process(Log, Request, Responce, Handled);
  }
  return Result;
}

void HTTPWebServProcMultClass::Add(HTTPProcClass* Processor) {
  Processors.push_back(Processor);
}
