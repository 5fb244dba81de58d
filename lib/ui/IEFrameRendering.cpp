#include "lib/ui/IEFrameRendering.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

bool CanMakeOpenGLContext() {
  QOpenGLContext Probe;
  return Probe.create() && Probe.isValid();
}

}  // namespace

void ChooseBrowserRendering() {
  static bool Chosen = false;
  if (Chosen || QGuiApplication::instance() == nullptr) {
    return;
  }
  Chosen = true;
  // A back end chosen by the user (QT_QUICK_BACKEND) or by the program stands.
  if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL ||
      !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    return;
  }
  if (!CanMakeOpenGLContext()) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
}
