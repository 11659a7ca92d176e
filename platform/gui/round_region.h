#pragma once

class QWidget;

// Clips a window to a rectangle from (left, top) to (right, bottom), right and bottom exclusive,
// whose corners are quarter ellipses ellipseW wide and ellipseH high. Outside it the window
// neither draws nor takes mouse presses.
void setRoundRegion(QWidget* widget, int left, int top, int right, int bottom, int ellipseW,
                    int ellipseH);
