/*
 * Builds the portal window: a toolbar of browser and account buttons, the embedded browser between
 * two border strips, and a bottom bar with the contact button and the phone text. The portal's
 * pages reach the rest of the program only through the browser's completed navigations. Each
 * completed address is tested for a programme link, a paid-item interface address and a login, and
 * what they carry goes to the session and, through the links, to the player. The window keeps a
 * fixed width and a rounded region that is re-applied on resize, paint, key release and refresh,
 * and closing it only hides it.
 */
#include "portal_window.h"

#include "codepage.h"
#include "descrambler.h"
#include "form_parts.h"
#include "gui/application.h"
#include "gui/handler_binding.h"
#include "gui/round_region.h"
#include "player_pictures.h"
#include "player_session.h"
#include "portal_link.h"
#include "portal_links.h"
#include "query_value.h"
#include "service_addresses.h"
#include "shell.h"
#include "skin/align_layout.h"
#include "skin/click_label.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "skin/skin_theme.h"
#include "skin/skinned_frame.h"

#include <QCloseEvent>
#include <QToolButton>

namespace {

// The width FormResize holds the window to, so any resize to another width is turned back and only
// the height stays free.
constexpr int fixedWidth = 258;

// Makes a flat toolbar button with a caption and no picture: no frame until hovered, no keyboard
// focus, light text, a thin green border under the cursor and a dark fill while pressed.
QToolButton* textButton(QWidget* parent, const char* name, QRect place, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(formFont(QStringLiteral("MS Sans Serif"), -11));
    b->setStyleSheet(QStringLiteral(
        "QToolButton { color: rgb(218, 218, 216); background: transparent; border: none; }"
        "QToolButton:hover { color: rgb(255, 255, 255); border: 1px solid rgb(70, 90, 72); }"
        "QToolButton:pressed { background: rgb(10, 16, 11); }"));
    return b;
}

} // namespace

// The components must exist before bindHandlers connects them, and FormCreate runs only once every
// handler is in place; the session and the links are held by reference, so they must outlive the
// window.
Tfselect::Tfselect(PlayerSession& session, const PlayerControls& controls, PortalLinks& links)
    : session_(session), links_(links)
{
    setObjectName(QStringLiteral("fselect"));
    setWindowTitle(QStringLiteral("Zelmora "));
    move(616, 160);
    resize(269, 363);
    setFont(formFont(QStringLiteral("MS Sans Serif"), -11));
    createComponents(controls);
    bindHandlers();
    runHandler(this, &Tfselect::FormCreate);
}

Tfselect::~Tfselect() = default;

void Tfselect::createComponents(const PlayerControls& controls)
{
    suiFileTheme1 = std::make_unique<SkinTheme>("list.sui");
    suiForm1 = new SkinnedFrame(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    suiForm1->setCaption(QStringLiteral("Zelmora "));
    suiForm1->setCaptionFont(formFont(QStringLiteral("Tahoma"), -11, true), Qt::white);
    suiForm1->setRoundCorner(6);
    suiForm1->setTitlePictures(Pictures::titleLeft(), Pictures::titleMiddle(),
                               Pictures::titleRight());
    suiForm1->setTitleButtons(SkinnedFrame::ControlBox | SkinnedFrame::Close |
                              SkinnedFrame::Minimize);
    suiForm1->setTheme(suiFileTheme1.get());

    // Panel6 is the toolbar: five picture buttons drive the browser, and the three text buttons
    // change their captions after a login.
    Panel6 = docked(makePanel(suiForm1, "Panel6", QColor(20, 30, 21)), AlignLayout::Top);
    Panel6->resize(269, 28);
    suiImageButton1 = makeButton(Panel6, "suiImageButton1", {4, 5, 21, 22}, QStringLiteral("主页"),
                                 Pictures::home());
    suiImageButton2 = makeButton(Panel6, "suiImageButton2", {23, 5, 20, 22}, QStringLiteral("回退"),
                                 Pictures::back());
    suiImageButton3 = makeButton(Panel6, "suiImageButton3", {42, 5, 19, 22}, QStringLiteral("前进"),
                                 Pictures::forward());
    suiImageButton4 = makeButton(Panel6, "suiImageButton4", {61, 5, 21, 22}, QStringLiteral("刷新"),
                                 Pictures::refresh());
    suiImageButton5 = makeButton(Panel6, "suiImageButton5", {83, 5, 20, 22}, QStringLiteral("停止"),
                                 Pictures::halt());
    SpeedButton1 = textButton(Panel6, "SpeedButton1", {122, 6, 30, 20}, QStringLiteral("登录"));
    SpeedButton2 = textButton(Panel6, "SpeedButton2", {159, 6, 30, 20}, QStringLiteral("注册"));
    SpeedButton3 = textButton(Panel6, "SpeedButton3", {196, 6, 28, 20}, QStringLiteral("帮助"));

    Panel2 = docked(makePanel(suiForm1, "Panel2", Qt::white), AlignLayout::Client);
    Panel4 = docked(makePanel(Panel2, "Panel4", QColor(76, 74, 77)), AlignLayout::Left);
    Panel4->resize(7, 304);
    Image1 = docked(makePicture(Panel4, "Image1", Pictures::borderTop(47)), AlignLayout::Top);
    Image1->resize(7, 47);
    suiImagePanel1 =
        docked(makePicture(Panel4, "suiImagePanel1", Pictures::borderStrip(), ImagePanel::Stretch),
               AlignLayout::Client);
    Panel5 = docked(makePanel(Panel2, "Panel5", Qt::white), AlignLayout::Client);
    // The browser control comes from the shared controls; its widget is docked here, while wb
    // keeps the control for navigation calls and its completion event.
    wb = controls.webBrowser(Panel5);
    wb->widget()->setObjectName(QStringLiteral("wb"));
    docked(wb->widget(), AlignLayout::Client);
    Panel3 = docked(makePanel(Panel2, "Panel3", QColor(76, 74, 77)), AlignLayout::Right);
    Panel3->resize(7, 304);
    Image2 = docked(makePicture(Panel3, "Image2", Pictures::borderTop(49)), AlignLayout::Top);
    Image2->resize(7, 49);
    suiImagePanel2 =
        docked(makePicture(Panel3, "suiImagePanel2", Pictures::borderStrip(), ImagePanel::Stretch),
               AlignLayout::Client);
    controle3 = makePicture(Panel2, "controle3", QPixmap());
    controle3->hide();

    Panel1 = docked(makePanel(suiForm1, "Panel1", Qt::black), AlignLayout::Bottom);
    Panel1->resize(269, 31);
    Image5 = docked(makePicture(Panel1, "Image5", Pictures::bottomBarLeft(), ImagePanel::Stretch),
                    AlignLayout::Left);
    Image5->resize(127, 31);
    Image3 = docked(makePicture(Panel1, "Image3", Pictures::bottomBarFill(), ImagePanel::Stretch),
                    AlignLayout::Client);
    SpeedButton4 = new QToolButton(Panel1);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setGeometry(105, 3, 22, 22);
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setFocusPolicy(Qt::NoFocus);
    SpeedButton4->setIcon(QIcon(Pictures::contact()));
    SpeedButton4->setIconSize(QSize(22, 22));
    SpeedButton4->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"));
    SpeedButton4->setCursor(Qt::PointingHandCursor);
    // The tooltip and the phone caption start from the deployment's values, and showContact may
    // replace either of them later.
    SpeedButton4->setToolTip(QString::fromStdString(session_.deployment().messengerNumber));
    tele = new ClickLabel(
        QStringLiteral("客服 ") + QString::fromStdString(session_.deployment().phone), Panel1);
    tele->setObjectName(QStringLiteral("tele"));
    QFont song = formFont(QStringLiteral("宋体"), -12);
    song.setFixedPitch(true);
    tele->setFont(song);
    {
        QPalette pal = tele->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        tele->setPalette(pal);
    }
    // The label is sized to its text before it is placed at its fixed spot on the bottom bar.
    tele->adjustSize();
    tele->move(136, 13);
}

void Tfselect::bindHandlers()
{
    bindHandler(suiImageButton1, &ImageButton::clicked, this, &Tfselect::suiImageButton1Click);
    bindHandler(suiImageButton2, &ImageButton::clicked, this, &Tfselect::suiImageButton2Click);
    bindHandler(suiImageButton3, &ImageButton::clicked, this, &Tfselect::suiImageButton3Click);
    bindHandler(suiImageButton4, &ImageButton::clicked, this, &Tfselect::suiImageButton4Click);
    bindHandler(suiImageButton5, &ImageButton::clicked, this, &Tfselect::suiImageButton5Click);
    bindHandler(SpeedButton1, &QToolButton::clicked, this, &Tfselect::SpeedButton1Click);
    bindHandler(SpeedButton2, &QToolButton::clicked, this, &Tfselect::SpeedButton2Click);
    bindHandler(SpeedButton3, &QToolButton::clicked, this, &Tfselect::SpeedButton3Click);
    bindHandler(SpeedButton4, &QToolButton::clicked, this, &Tfselect::SpeedButton4Click);
    bindHandler(tele, &ClickLabel::clicked, this, &Tfselect::teleClick);
    // Every completed navigation goes to wbNavigateComplete2, the route by which the portal's
    // pages reach the player and the session.
    bindHandler(wb->OnNavigateComplete2, this, &Tfselect::wbNavigateComplete2);
}

void Tfselect::applyRegion()
{
    // The region is computed from the current size, so each caller re-applies it after the size or
    // the painting changes.
    setRoundRegion(this, 2, 2, width() - 3, height(), 10, 10);
}

void Tfselect::FormCreate()
{
    // A first shape with larger corners over the whole window; FormResize, FormPaint and the
    // refresh button replace it with applyRegion's shape.
    setRoundRegion(this, 0, 0, width(), height(), 20, 20);
}

void Tfselect::FormResize()
{
    // The resize raises another resize event, which finds the width correct and only reapplies the
    // region.
    if (width() != fixedWidth)
        resize(fixedWidth, height());
    applyRegion();
}

void Tfselect::FormPaint()
{
    applyRegion();
    // Each repaint also asks, through the links, that the player leave the minimised or maximised
    // state, so uncovering the portal brings the player back with it.
    links_.bringBackPlayer();
}

void Tfselect::FormKeyUp()
{
    FormPaint();
}

void Tfselect::FormCloseQuery(bool& CanClose)
{
    // Closing only hides the portal; the window and its browser stay alive and can be shown again.
    hide();
    CanClose = false;
}

void Tfselect::suiImageButton1Click()
{
    // Failures of the browser control are caught and dropped, so a failing call just ends the
    // handler quietly.
    try {
        navigate(session_.portalHome());
    } catch (const ControlError&) {
    }
}

void Tfselect::suiImageButton2Click()
{
    try {
        wb->GoBack();
    } catch (const ControlError&) {
    }
}

void Tfselect::suiImageButton3Click()
{
    try {
        wb->GoForward();
    } catch (const ControlError&) {
    }
}

void Tfselect::suiImageButton4Click()
{
    applyRegion();
    try {
        wb->Refresh();
    } catch (const ControlError&) {
    }
}

void Tfselect::suiImageButton5Click()
{
    wb->Stop();
}

void Tfselect::SpeedButton1Click()
{
    // The caption tells the state: "登录" before a login loads the login page in the portal's own
    // browser, and "包月" after a login opens the user's account-service page through the shell.
    if (SpeedButton1->text() == QStringLiteral("登录"))
        wb->Navigate(fromCp936(ServiceAddresses::loginPage(session_.deployment())));
    else
        Shell::open(ServiceAddresses::browserAddress(
            ServiceAddresses::accountServicePage(session_.deployment(), session_.userNo())));
}

void Tfselect::SpeedButton2Click()
{
    // Likewise "注册" opens the registration page, and after a login "管理" opens the user's
    // information page; both go through the shell.
    if (SpeedButton2->text() == QStringLiteral("注册"))
        Shell::open(ServiceAddresses::registrationPage(session_.deployment()));
    else
        Shell::open(ServiceAddresses::browserAddress(
            ServiceAddresses::userInfoPage(session_.deployment(), session_.userNo())));
}

void Tfselect::SpeedButton3Click()
{
    Shell::open(ServiceAddresses::helpPage(session_.deployment()));
}

void Tfselect::SpeedButton4Click()
{
    Shell::open(ServiceAddresses::messengerLink(session_.deployment()));
}

void Tfselect::teleClick()
{
    SpeedButton4Click();
}

void Tfselect::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    runHandler(this, &Tfselect::FormResize);
}

void Tfselect::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    runHandler(this, &Tfselect::FormPaint);
}

void Tfselect::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    runHandler(this, &Tfselect::FormKeyUp);
}

void Tfselect::closeEvent(QCloseEvent* event)
{
    // The close is settled by FormCloseQuery's answer, which is always no.
    answerCloseQuery(event, this, &Tfselect::FormCloseQuery);
}

// The portal talks to the player through the addresses it sends wb to. The three tests are
// independent, so one address can be a programme link, an interface and a login address at once.
void Tfselect::wbNavigateComplete2()
{
    const QString location = wb->LocationURL();
    // A reload of our own completes like a navigation here, once for each frame while the page
    // still loads and once more for the page, which the portal's pages do not expect: the link
    // that caused the reload would be played again and reload again, for ever. So every
    // completion of the reload is skipped; the page's own ends it.
    if (refreshing_) {
        // For example, a reload of page P with two frames gives completions P (busy), P (busy) and
        // P (idle); all three are skipped, and the last one clears refreshing_. A completion at
        // any other address clears refreshing_ and is handled normally.
        const bool ownReload = *refreshing_ == location;
        if (!ownReload || !wb->Busy())
            refreshing_.reset();
        if (ownReload)
            return;
    }
    // The CP936 bytes are the form that the link parser and the Reqeust lookups work on.
    const std::string address = toCp936(location);

    if (auto scrambled = programmeLinkText(address))
        playProgrammeLink(*scrambled);

    // A paid-item address needs both the interface marker and the web server's host; its four
    // query values select the item in the session.
    if (address.find("zelmorainterface") != std::string::npos &&
        address.find(session_.deployment().webServerHost()) != std::string::npos) {
        session_.selectPaidItem(Reqeust(address, "service_id"), Reqeust(address, "service_item_id"),
                                Reqeust(address, "service_item_name"),
                                Reqeust(address, "return_url"));
    }

    if (address.find("qxUserID") != std::string::npos) {
        // The player is stopped and set to owe a new start report before the session takes the new
        // user.
        links_.stopViewing();
        session_.logIn(Reqeust(address, "qxUserID"), Reqeust(address, "qxUserName"),
                       Reqeust(address, "isVip"), Reqeust(address, "qxPlovUserID"),
                       Reqeust(address, "qxTransactionID"));
        // The new captions switch SpeedButton1 and SpeedButton2 from the login and registration
        // pages to the user's own account pages.
        SpeedButton1->setText(QStringLiteral("包月"));
        SpeedButton2->setText(QStringLiteral("管理"));
        const QString name = fromCp936(session_.userName());
        // Only a VIP mark of exactly "1" adds "(VIP)" to the greeting.
        suiForm1->setCaption(session_.vipMark() == "1" ? name + QStringLiteral("(VIP) 你好!")
                                                       : name + QStringLiteral(" 你好!"));
        // A non-empty transaction number after the login brings up the gift notice.
        if (!session_.transactionNo().empty())
            links_.showGiftNotice();
    }
}

void Tfselect::playProgrammeLink(const std::string& scrambled)
{
    links_.playProgramme(DescrambleText(scrambled, session_.deployment().portalKey));
    // refreshing_ is set before Refresh so that the completions the reload raises already find it
    // set and are skipped.
    refreshing_ = wb->LocationURL();
    wb->Refresh();
}

void Tfselect::navigate(const std::string& address)
{
    // Addresses pass through browserAddress and are converted from CP936 before the browser
    // receives them.
    wb->Navigate(fromCp936(ServiceAddresses::browserAddress(address)));
}

void Tfselect::showContact(const std::string& qqNo, const std::string& phoneText)
{
    // An empty argument leaves the current tooltip or phone caption in place.
    if (!qqNo.empty())
        SpeedButton4->setToolTip(fromCp936(qqNo));
    if (!phoneText.empty())
        tele->setText(fromCp936(phoneText));
}

bool Tfselect::browserHolds(const QWidget* target) const
{
    const QWidget* browser = wb->widget();
    // True only for a widget strictly inside the browser's widget; the browser widget itself, an
    // outside widget or a missing browser widget all give false.
    return browser && target != browser && browser->isAncestorOf(target);
}
