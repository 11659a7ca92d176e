#pragma once
#include <QIcon>
#include <QPixmap>

class ImageButton;

// The pictures of the three windows, painted in code each time a window asks for one (the title
// bar pieces are painted at their first use and kept): a dark, flat look with a light glyph
// colour and the green of the played part as the accent.
namespace Pictures {

struct ButtonSet
{
    QPixmap normal;
    QPixmap hover;
    QPixmap pressed;
};

void apply(ImageButton* button, const ButtonSet& set);

QIcon appIcon();

// Title bar pieces shared by the player and portal windows: 95 wide, stretched middle, 118 wide.
QPixmap titleLeft();
QPixmap titleMiddle();
QPixmap titleRight();

// Side border strips: the top piece (7 x 47 or 7 x 49) and the strip under it.
QPixmap borderTop(int height);
QPixmap borderStrip();

// Player window.
QPixmap statusLeft();  // 14 x 24
QPixmap statusRight(); // 13 x 24
QPixmap statusTile();
QPixmap buttonsBackground(); // 143 x 41
QPixmap track();             // the progress track, stretched
QPixmap volumeArea();        // 117 x 41
QPixmap volumeBar();         // 68 x 3
ButtonSet play();            // 37 x 34
ButtonSet pause();           // 34 x 34
ButtonSet stop();            // 27 x 25
ButtonSet previous();        // 26 x 25
ButtonSet next();            // 27 x 25
ButtonSet progressKnob();    // 18 x 18
ButtonSet volumeKnob();      // 17 x 18
ButtonSet mute();            // 24 x 21, a speaker: sound on, click mutes
ButtonSet unmute();          // 24 x 21, a struck speaker: muted, click unmutes

// Portal window.
ButtonSet home();        // 21 x 22
ButtonSet back();        // 20 x 22
ButtonSet forward();     // 19 x 22
ButtonSet refresh();     // 21 x 22
ButtonSet halt();        // 20 x 22
QPixmap bottomBarLeft(); // 127 x 31
QPixmap bottomBarFill();
QPixmap contact(); // 22 x 22

// Notice window.
QPixmap noticeBox();  // 317 x 162
ButtonSet okButton(); // 65 x 23

} // namespace Pictures
