#pragma once

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

// A work window whose content scrolls when the window is smaller than the content needs: the
// main window's work area at its default size is narrower than some result windows, and every
// command must stay reachable there. Returns the layout to put the window's content into.
QVBoxLayout* MakeScrollableWindowLayout(QWidget* Window);
// The scroll area of such a window, or none.
QScrollArea* WindowScrollArea(QWidget* Window);
