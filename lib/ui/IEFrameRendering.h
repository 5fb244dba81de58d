#pragma once

// The browser frames draw through Qt Quick. Where no OpenGL context can be made (no GLX and no
// EGL, or the platform's GL integration turned off) Qt Quick's OpenGL path would end the process
// when a frame is first shown; there the frames draw in software instead. Called once the
// application exists and before the first browser window; later calls change nothing.
void ChooseBrowserRendering();
