/*
 * The notice window: a skinned frame with a stretched picture at the top, a read-only memo for the
 * text and an OK button. showNotice fills the caption and memo from code-page-936 bytes. The OK
 * button tells the session the gift is acknowledged and then closes the window. Every show
 * recentres it on the primary screen.
 */
#include "notice_window.h"

#include "codepage.h"
#include "form_parts.h"
#include "gui/handler_binding.h"
#include "player_pictures.h"
#include "player_session.h"
#include "skin/align_layout.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "skin/skin_theme.h"
#include "skin/skinned_frame.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

TForm4::TForm4(PlayerSession& session) : session_(session)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("通知"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(317, 238);
    setFont(formFont(QStringLiteral("MS Sans Serif"), -11));
    // The dark of the other two windows around the light notice box.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(35, 39, 45));
    setPalette(pal);
    createComponents();
    bindHandlers();
}

TForm4::~TForm4() = default;

void TForm4::createComponents()
{
    // The window owns the theme, and setTheme receives only a pointer to it.
    suiFileTheme1 = std::make_unique<SkinTheme>("login.sui");
    // The frame fills the form, so every component is parented to suiForm1 rather than the form
    // and lies within its layout.
    suiForm1 = new SkinnedFrame(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    suiForm1->setTitleBarHeight(27);
    suiForm1->setCaption(QStringLiteral("通知"));
    suiForm1->setCaptionFont(formFont(QStringLiteral("Tahoma"), -11, true), Qt::white);
    suiForm1->setShowIcon(false);
    suiForm1->setTitleButtons(SkinnedFrame::Close | SkinnedFrame::Minimize);
    suiForm1->setBorder(2, Qt::black);
    suiForm1->setRoundCorner(16);
    suiForm1->setShapeWindow(true);
    suiForm1->setTheme(suiFileTheme1.get());

    // Docked at the top of the frame's AlignLayout, whose margins keep it under the title bar. The
    // resize gives it its 162-pixel height.
    Image1 = docked(makePicture(suiForm1, "Image1", Pictures::noticeBox(), ImagePanel::Stretch),
                    AlignLayout::Top);
    Image1->resize(317, 162);

    suiImageButton2 = new ImageButton(suiForm1);
    suiImageButton2->setObjectName(QStringLiteral("suiImageButton2"));
    // Placed in the frame's coordinates, centred: 124 + 65 / 2 is about half of the 317-pixel
    // width.
    suiImageButton2->setGeometry(124, 203, 65, 23);
    Pictures::apply(suiImageButton2, Pictures::okButton());

    Memo1 = new QPlainTextEdit(suiForm1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(11, 44, 292, 130);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        QPalette pal = Memo1->palette();
        pal.setColor(QPalette::Base, QColor(240, 240, 240)); // the light grey of the window's face
        pal.setColor(QPalette::Text, Qt::black);
        Memo1->setPalette(pal);
    }
    // Shown until showNotice replaces it.
    Memo1->setPlainText(QStringLiteral("\n  欢迎您使用Zelmora软件"));
}

void TForm4::bindHandlers()
{
    bindHandler(suiImageButton2, &ImageButton::clicked, this, &TForm4::suiImageButton2Click);
}

void TForm4::suiImageButton2Click()
{
    // The session is told before the window closes.
    session_.acknowledgeGift();
    close();
}

void TForm4::showNotice(const std::string& title, const std::string& text)
{
    // Both texts arrive as raw code-page-936 bytes. The caption is set on the window title and on
    // the frame's painted caption, which are kept separately.
    const QString caption = fromCp936(title);
    setWindowTitle(caption);
    suiForm1->setCaption(caption);
    Memo1->setPlainText(fromCp936(text));
}

void TForm4::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Uses the primary screen's full geometry, not its available area. Without a primary screen
    // the window stays where it was.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}
