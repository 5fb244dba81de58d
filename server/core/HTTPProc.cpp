/*
 * Gives the abstract request processor its out-of-line, defaulted virtual destructor.
 */
#include "server/core/HTTPProc.h"

HTTPProcClass::~HTTPProcClass() = default;
