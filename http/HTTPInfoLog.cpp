/*
 * Base log writer whose Write discards every message it receives.
 */
#include "http/HTTPInfoLog.h"

void HTTPInfoLogClass::Write(const char*) {}
