/*
 * Tests the skin widgets on plain parent widgets: SkinnedFrame's dragging, title buttons and
 * frameless form, AlignLayout's docking, SkinTheme's lookup and colours, and how the picture and
 * click widgets draw and count clicks. Mouse events go in either through QTest or straight through
 * QCoreApplication::sendEvent. processEvents runs after each show or resize so layouts and moves
 * are done before any geometry is read, and pictures are checked by grabbing a widget and reading
 * pixel colours.
 */
#include "named_child.h"
#include "skin/align_layout.h"
#include "skin/click_label.h"
#include "skin/click_panel.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "skin/skin_theme.h"
#include "skin/skinned_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A form whose close handling refuses and counts, as the player's and the portal's do.
class RefusingForm : public QWidget
{
public:
    // Counts the close events that reach the form.
    int closeQueries = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closeQueries;
        // Refusing keeps the form open, so a test can tell that the close button asked the form
        // rather than hiding it.
        e->ignore();
    }
};

void send(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    // The global position is mapped from the local one; a move event carries no triggering button
    // while press and release carry the left one, and buttons gives the buttons held.
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QCoreApplication::sendEvent(w, &e);
}

TEST(SkinnedFrame, DraggingTheTitleBarMovesTheWindow)
{
    QWidget form;
    form.setGeometry(100, 100, 300, 200);
    auto* frame = new SkinnedFrame(&form);
    form.show();
    QCoreApplication::processEvents();
    // The frame fills its whole form.
    ASSERT_EQ(frame->geometry(), QRect(0, 0, 300, 200));

    send(frame, QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton);
    send(frame, QEvent::MouseMove, {80, 30}, Qt::LeftButton);
    send(frame, QEvent::MouseButtonRelease, {80, 30}, Qt::NoButton);
    QCoreApplication::processEvents();
    // The drag went from (50, 10) to (80, 30), a move of (30, 20), so the form goes from (100,
    // 100) to (130, 120).
    EXPECT_EQ(form.pos(), QPoint(130, 120));

    // Below the title bar a drag moves nothing.
    send(frame, QEvent::MouseButtonPress, {50, 100}, Qt::LeftButton);
    send(frame, QEvent::MouseMove, {90, 150}, Qt::LeftButton);
    send(frame, QEvent::MouseButtonRelease, {90, 150}, Qt::NoButton);
    QCoreApplication::processEvents();
    // Unchanged from the first drag.
    EXPECT_EQ(form.pos(), QPoint(130, 120));
}

TEST(SkinnedFrame, TheCloseButtonGoesThroughTheFormsCloseHandling)
{
    RefusingForm form;
    form.resize(300, 200);
    auto* frame = new SkinnedFrame(&form);
    frame->setTitleButtons(SkinnedFrame::Close | SkinnedFrame::Minimize);
    form.show();
    QCoreApplication::processEvents();

    // The click reaches RefusingForm::closeEvent once; since it refuses, the form stays visible.
    QTest::mouseClick(named(frame, "close"), Qt::LeftButton);
    EXPECT_EQ(form.closeQueries, 1);
    EXPECT_TRUE(form.isVisible());

    // Leaving Maximize out of setTitleButtons hides that button, while Minimize minimizes the
    // form.
    EXPECT_FALSE(named(frame, "maximize")->isVisibleTo(frame));
    QTest::mouseClick(named(frame, "minimize"), Qt::LeftButton);
    EXPECT_TRUE(form.isMinimized());
}

TEST(SkinnedFrame, MakesItsFormFramelessAndLeavesTheTitleBarToItself)
{
    QWidget form;
    form.resize(300, 200);
    auto* frame = new SkinnedFrame(&form);
    frame->setTitleBarHeight(26);
    auto* panel = docked(new QWidget(frame), AlignLayout::Client);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The frame also sets this minimum size on its form.
    EXPECT_EQ(form.minimumSize(), QSize(125, 50));
    // The client panel starts under the 26-pixel title bar and takes the rest: 200 - 26 = 174
    // high.
    EXPECT_EQ(panel->geometry(), QRect(0, 26, 300, 174));
    // The title-bar buttons stay reachable over whatever the form docked.
    QWidget* close = named(frame, "close");
    EXPECT_EQ(frame->childAt(close->geometry().center()), close);
}

TEST(AlignLayout, DocksTopBottomLeftRightThenTheRestAndSkipsHiddenChildren)
{
    QWidget parent;
    parent.resize(100, 100);
    auto make = [&](QSize s, AlignLayout::Align a) {
        auto* w = new QWidget(&parent);
        w->resize(s);
        return docked(w, a);
    };
    // Added out of kind order on purpose: the kinds decide, not the order.
    QWidget* left = make({5, 1}, AlignLayout::Left);
    QWidget* client = make({1, 1}, AlignLayout::Client);
    QWidget* top = make({1, 10}, AlignLayout::Top);
    QWidget* bottom = make({1, 20}, AlignLayout::Bottom);
    QWidget* right = make({7, 1}, AlignLayout::Right);
    QWidget* over = make({1, 1}, AlignLayout::Client);
    parent.show();
    QCoreApplication::processEvents();

    // Top and bottom take the full width first; left and right then share the 70 rows between
    // them, 100 - 10 - 20.
    EXPECT_EQ(top->geometry(), QRect(0, 0, 100, 10));
    EXPECT_EQ(bottom->geometry(), QRect(0, 80, 100, 20));
    EXPECT_EQ(left->geometry(), QRect(0, 10, 5, 70));
    EXPECT_EQ(right->geometry(), QRect(93, 10, 7, 70));
    // The client gets what is left: x from 5 to 93, so 100 - 5 - 7 = 88 wide.
    EXPECT_EQ(client->geometry(), QRect(5, 10, 88, 70));
    // A second client child gets the same rectangle, not a share of it.
    EXPECT_EQ(over->geometry(), client->geometry());

    top->hide();
    parent.resize(120, 100);
    QCoreApplication::processEvents();
    // With top hidden its 10 rows go back to the rest: the client is 120 - 5 - 7 = 108 wide and
    // 100 - 20 = 80 high, from y = 0.
    EXPECT_EQ(client->geometry(), QRect(5, 0, 108, 80));
    EXPECT_EQ(right->geometry(), QRect(113, 0, 7, 80));
}

TEST(SkinTheme, IsLookedForInTheGivenFoldersAndRecoloursTheFrame)
{
    QTemporaryDir a, b;
    const std::string first = a.path().toStdString() + "/";
    const std::string second = b.path().toStdString() + "/";
    // The theme file exists only in the second folder; spaces around = are accepted, and a value
    // that is no colour is ignored.
    std::ofstream(second + "new.sui") << "title=#102030\n"
                                         "caption = #ffeedd\n"
                                         "border=not a colour\n";

    SkinTheme found("new.sui", {first, second});
    EXPECT_TRUE(found.loaded());
    EXPECT_EQ(found.path(), second + "new.sui");
    EXPECT_EQ(found.color(SkinTheme::Title), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(found.color(SkinTheme::Caption), QColor(0xff, 0xee, 0xdd));
    // The unreadable border keeps the built-in colour.
    EXPECT_EQ(found.color(SkinTheme::Border), SkinTheme::builtIn(SkinTheme::Border));

    SkinTheme missing("list.sui", {first, second});
    EXPECT_FALSE(missing.loaded());
    // A file found in neither folder leaves the path empty and every role at its built-in colour.
    EXPECT_TRUE(missing.path().empty());
    for (auto role : {SkinTheme::Title, SkinTheme::Caption, SkinTheme::Border, SkinTheme::Button})
        EXPECT_EQ(missing.color(role), SkinTheme::builtIn(role));
}

TEST(ImageButton, ShowsItsNormalHoverAndPressedPictures)
{
    QWidget parent;
    parent.resize(50, 50);
    auto* b = new ImageButton(&parent);
    b->setGeometry(0, 0, 20, 20);
    QPixmap normal(20, 20), hover(20, 20), pressed(20, 20);
    normal.fill(Qt::red);
    hover.fill(Qt::green);
    pressed.fill(Qt::blue);
    b->setPictures(normal, hover, pressed);
    b->setHint(QStringLiteral("播放"));
    int clicks = 0;
    QObject::connect(b, &ImageButton::clicked, [&] { ++clicks; });
    parent.show();
    QCoreApplication::processEvents();

    // Samples the centre of a grab of the button, which shows whichever picture is current.
    auto shown = [&] { return b->grab().toImage().pixelColor(10, 10); };
    QEvent leave(QEvent::Leave); // wherever the pointer started
    QCoreApplication::sendEvent(b, &leave);
    EXPECT_EQ(shown(), QColor(Qt::red));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(b->mapToGlobal(QPoint(5, 5))));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(shown(), QColor(Qt::green));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown(), QColor(Qt::blue));
    // The release on the button completes one click.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // The hint also becomes the tooltip.
    EXPECT_EQ(b->toolTip(), QStringLiteral("播放"));
}

TEST(ImagePanel, StretchesOrTilesItsPicture)
{
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixelColor(0, 0, Qt::red);
    img.setPixelColor(1, 0, Qt::green);
    img.setPixelColor(0, 1, Qt::blue);
    img.setPixelColor(1, 1, Qt::white);
    ImagePanel stretched(nullptr, ImagePanel::Stretch);
    ImagePanel tiled(nullptr, ImagePanel::Tile);
    for (ImagePanel* p : {&stretched, &tiled}) {
        p->resize(20, 10);
        p->setPicture(QPixmap::fromImage(img));
    }
    QImage s = stretched.grab().toImage();
    // Tiling repeats the 2 x 2 picture at its own size, so column 2 reads picture column 0 and
    // column 3 picture column 1; (19, 9) is odd in both, giving the white bottom-right pixel.
    QImage t = tiled.grab().toImage();
    // Stretched over 20 x 10, each picture row covers 5 pixels, so the bottom-right pixel comes
    // from picture pixel (1, 1), white.
    EXPECT_EQ(s.pixelColor(19, 9), QColor(Qt::white));
    EXPECT_EQ(s.pixelColor(2, 0), QColor(Qt::red)); // the first picture column covers 10 pixels
    EXPECT_EQ(t.pixelColor(2, 0), QColor(Qt::red));
    EXPECT_EQ(t.pixelColor(3, 0), QColor(Qt::green));
    EXPECT_EQ(t.pixelColor(19, 9), QColor(Qt::white));
}

struct ClickCase
{
    const char* what;
    Qt::MouseButton button;
    QPoint pressAt;   // nowhere: no press
    QPoint releaseAt; // outside the 20 x 10 widget: released elsewhere
    int clicks;
};

// Every widget that reports clicks counts them alike: a left press and release on it.
TEST(Clicks, APressAndAReleaseOnTheWidgetIsAClickOnEveryClickableWidget)
{
    // A press point that stands for no press at all.
    const QPoint nowhere(-1000, -1000);
    const ClickCase cases[] = {
        {"left press and release", Qt::LeftButton, {5, 5}, {15, 8}, 1},
        {"released outside", Qt::LeftButton, {5, 5}, {25, 5}, 0},
        {"right button", Qt::RightButton, {5, 5}, {5, 5}, 0},
        {"release without a press", Qt::LeftButton, nowhere, {5, 5}, 0},
    };
    QWidget parent;
    ImagePanel panel(&parent);
    ClickPanel colour(&parent, Qt::red);
    ClickLabel label(QStringLiteral("x"), &parent);
    struct Clickable
    {
        QWidget* widget;
        int clicks = 0;
    } clickables[] = {{&panel}, {&colour}, {&label}};
    QObject::connect(&panel, &ImagePanel::clicked, [&] { ++clickables[0].clicks; });
    QObject::connect(&colour, &ClickPanel::clicked, [&] { ++clickables[1].clicks; });
    QObject::connect(&label, &ClickLabel::clicked, [&] { ++clickables[2].clicks; });
    for (auto& c : clickables)
        c.widget->setGeometry(0, 0, 20, 10);
    for (const ClickCase& k : cases) {
        for (auto& c : clickables) {
            // Counts are reset so each widget is judged on this case alone.
            c.clicks = 0;
            if (k.pressAt != nowhere)
                QTest::mousePress(c.widget, k.button, {}, k.pressAt);
            // The release is always sent, even where no press came before it.
            QTest::mouseRelease(c.widget, k.button, {}, k.releaseAt);
            EXPECT_EQ(c.clicks, k.clicks) << k.what << " " << c.widget->metaObject()->className();
        }
    }
}

} // namespace
