#pragma once

#include "http/HTTPInfoLog.h"

// The log sink handed to the processors: each line becomes a message line of the server's log.
class HTTPWebServInfoLogClass : public HTTPInfoLogClass {
 public:
  ~HTTPWebServInfoLogClass() override;
  void Write(const char* Text) override;
};

// The one instance, alive for the whole run.
extern HTTPWebServInfoLogClass HTTPWebServInfoLog;
