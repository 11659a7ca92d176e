#pragma once

class QWidget;

// Clips a window to a rectangle with rounded corners (right and bottom exclusive), like
// SetWindowRgn(CreateRoundRectRgn(...)).
void setRoundRegion(QWidget* widget, int left, int top, int right, int bottom, int ellipseW,
                    int ellipseH);
