#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>

// The updater's pictures, drawn at start-up.

// The wizard's side picture: a globe with an arrow curving down into a desktop computer.
QPixmap drawUpdaterPicture(QSize size);

// The file list's state images, 16 x 16 on a transparent ground: 0 a blue hourglass, 1 a green
// tick, 2 a red cross, 3 a blue "i" in a speech balloon.
QList<QIcon> drawStateImages();
