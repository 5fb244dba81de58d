#pragma once

#include <vector>

#include "server/core/HTTPProc.h"

// An ordered chain of processors (not owned): the first that answers or fails ends it.
class HTTPWebServProcMultClass : public HTTPProcClass {
 public:
  HTTPWebServProcMultClass();
  ~HTTPWebServProcMultClass() override;
  // True with Handled false when no processor answered.
  bool Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request, HTTPOutResponceClass* Responce,
               bool& Handled) override;
  virtual void Add(HTTPProcClass* Processor);

 protected:
  std::vector<HTTPProcClass*> Processors;
};
