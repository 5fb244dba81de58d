#pragma once

// The whole HTTP message library.
#include "http/HTTPDate.h"
#include "http/HTTPField.h"
#include "http/HTTPHeader.h"
#include "http/HTTPHeaderLine.h"
#include "http/HTTPInRequest.h"
#include "http/HTTPInResponce.h"
#include "http/HTTPInfoLog.h"
#include "http/HTTPLimits.h"
#include "http/HTTPMethod.h"
#include "http/HTTPMimeType.h"
#include "http/HTTPOutResponce.h"
#include "http/HTTPStatus.h"
#include "http/HTTPStream.h"
#include "http/HTTPText.h"
#include "http/HTTPURIPath.h"
