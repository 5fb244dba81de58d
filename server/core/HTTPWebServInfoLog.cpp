/*
 * Forwards each line the processors write to the server's log as one message; a null text logs an
 * empty message.
 */
#include "server/core/HTTPWebServInfoLog.h"

#include "server/core/HTTPWebServLog.h"

HTTPWebServInfoLogClass HTTPWebServInfoLog;

HTTPWebServInfoLogClass::~HTTPWebServInfoLogClass() = default;

void HTTPWebServInfoLogClass::Write(const char* Text) {
  AppendLogMessage(Text != nullptr ? Text : "");
}
