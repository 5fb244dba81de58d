#pragma once

#include "http/HTTPInRequest.h"
#include "http/HTTPInfoLog.h"
#include "http/HTTPOutResponce.h"

// A request processor. Process either answers the request (sends head and body through the
// response and sets Handled), passes it on (returns true, Handled stays false), or reports a
// failure (returns false; the connection thread answers 500 when nothing was sent yet).
// Exceptions may escape; the connection thread catches them.
class HTTPProcClass {
 public:
  virtual ~HTTPProcClass();
  virtual bool Process(HTTPInfoLogClass* Log, HTTPInRequestClass* Request,
                       HTTPOutResponceClass* Responce, bool& Handled) = 0;
};
