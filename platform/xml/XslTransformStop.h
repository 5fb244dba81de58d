#pragma once

// A way to stop a running transform from another thread (the window's "Отмена" while the
// transform runs on a thread of its own). The transform looks at it between the steps of its
// templates, so a stopped transform ends at the next step and gives no result.

#include <mutex>

struct _xsltTransformContext;

namespace platform {

class XslTransformStop {
 public:
  XslTransformStop() = default;
  XslTransformStop(const XslTransformStop&) = delete;
  XslTransformStop& operator=(const XslTransformStop&) = delete;

  // Stops the transform that runs now, and every later one that is given this; any thread.
  void Stop();
  bool Stopped() const;

 private:
  friend class XslStylesheet;
  // The transform that runs with this, or null; false when it was stopped before it began.
  bool Begin(_xsltTransformContext* Context);
  void End();

  mutable std::mutex Mutex;
  _xsltTransformContext* Running = nullptr;
  bool IsStopped = false;
};

}  // namespace platform
