#include "platform/xml/XslTransformStop.h"

#include <libxslt/xsltInternals.h>

namespace platform {

void XslTransformStop::Stop() {
  std::lock_guard<std::mutex> Lock(Mutex);
  IsStopped = true;
  if (Running != nullptr) {
    // The state the transform checks at each step of its templates (CHECK_STOPPED).
    Running->state = XSLT_STATE_STOPPED;
  }
}

bool XslTransformStop::Stopped() const {
  std::lock_guard<std::mutex> Lock(Mutex);
  return IsStopped;
}

bool XslTransformStop::Begin(_xsltTransformContext* Context) {
  std::lock_guard<std::mutex> Lock(Mutex);
  if (IsStopped) {
    return false;
  }
  Running = Context;
  return true;
}

void XslTransformStop::End() {
  std::lock_guard<std::mutex> Lock(Mutex);
  Running = nullptr;
}

}  // namespace platform
