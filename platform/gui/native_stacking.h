#pragma once

class QWidget;

// Raises widget above its siblings, its native window among theirs as well. QWidget::raise() does
// nothing when the widget is already the top one of Qt's own order, even where the native windows
// no longer stand in that order: a sibling made a window of its own and a child again (the video
// after full screen) comes back with its native window on top, while Qt's order stays as it was.
void raiseWithNativeWindow(QWidget* widget);
