#include "player_window.h"

#include "app_path.h"
#include "ascii_text.h"
#include "codepage.h"
#include "form_parts.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/handler_binding.h"
#include "gui/native_stacking.h"
#include "gui/round_region.h"
#include "knob_math.h"
#include "media_type.h"
#include "player_links.h"
#include "player_pictures.h"
#include "player_session.h"
#include "service_addresses.h"
#include "shell.h"
#include "skin/align_layout.h"
#include "skin/click_label.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"
#include "skin/skin_popup_menu.h"
#include "skin/skin_theme.h"
#include "skin/skinned_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QColor frameLine(142, 142, 142);
const QColor played(97, 242, 89);

} // namespace

Tfplay::Tfplay(PlayerSession& session, const PlayerControls& controls, PlayerLinks& links)
    : session_(session), links_(links)
{
    setObjectName(QStringLiteral("fplay"));
    move(170, 160);
    resize(439, 363);
    setFont(formFont(QStringLiteral("MS Sans Serif"), -11));
    createComponents(controls);
    bindHandlers();
    runHandler(this, &Tfplay::FormCreate);
}

Tfplay::~Tfplay() = default;

void Tfplay::bringBack()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void Tfplay::createComponents(const PlayerControls& controls)
{
    suiFileTheme1 = std::make_unique<SkinTheme>("new.sui");
    suiForm1 = new SkinnedFrame(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    suiForm1->setTitleBarHeight(26);
    suiForm1->setTitlePictures(Pictures::titleLeft(), Pictures::titleMiddle(),
                               Pictures::titleRight());
    suiForm1->setShowIcon(true);
    suiForm1->setTitleButtons(SkinnedFrame::Close | SkinnedFrame::Maximize |
                              SkinnedFrame::Minimize);
    suiForm1->setRoundCorner(4);
    suiForm1->setBorder(0, Qt::black);
    suiForm1->setTheme(suiFileTheme1.get());

    Image3 = makePicture(suiForm1, "Image3", QPixmap());
    Image3->setGeometry(136, 8, 105, 105);
    // An empty picture over the title bar must not take the presses that drag the window.
    Image3->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Video row.
    Panel1 = docked(makePanel(suiForm1, "Panel1", Qt::black), AlignLayout::Client);
    Panel1->resize(439, 296);

    Panel5 = docked(makePanel(Panel1, "Panel5", Qt::black), AlignLayout::Left);
    Panel5->resize(7, 296);
    Image1 = docked(makePicture(Panel5, "Image1", Pictures::borderTop(47)), AlignLayout::Top);
    Image1->resize(7, 47);
    suiImagePanel2 =
        docked(makePicture(Panel5, "suiImagePanel2", Pictures::borderStrip(), ImagePanel::Stretch),
               AlignLayout::Client);

    Panel3 = docked(makePanel(Panel1, "Panel3", Qt::black), AlignLayout::Right);
    Panel3->resize(7, 296);
    Image2 = docked(makePicture(Panel3, "Image2", Pictures::borderTop(49)), AlignLayout::Top);
    Image2->resize(7, 49);
    suiImagePanel3 =
        docked(makePicture(Panel3, "suiImagePanel3", Pictures::borderStrip(), ImagePanel::Tile),
               AlignLayout::Client);

    Panel6 = docked(makePanel(Panel1, "Panel6", Qt::black), AlignLayout::Bottom);
    Panel6->resize(425, 24);
    Image6 = docked(makePicture(Panel6, "Image6", Pictures::statusLeft()), AlignLayout::Left);
    Image6->resize(14, 24);
    Image7 = docked(makePicture(Panel6, "Image7", Pictures::statusRight()), AlignLayout::Right);
    Image7->resize(13, 24);
    suiImagePanel1 =
        docked(makePicture(Panel6, "suiImagePanel1", Pictures::statusTile(), ImagePanel::Tile),
               AlignLayout::Client);
    msg = new QLabel(QStringLiteral("等待"), suiImagePanel1);
    msg->setObjectName(QStringLiteral("msg"));
    msg->setGeometry(4, 8, 405, 13);
    msg->setFont(formFont(QStringLiteral("MS Sans Serif"), -8));
    msg->setAutoFillBackground(true);
    {
        QPalette pal = msg->palette();
        // White text on a black ground.
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, Qt::white);
        msg->setPalette(pal);
    }

    Panel7 = docked(makePanel(Panel1, "Panel7", Qt::black), AlignLayout::Client);
    thread_top = docked(makePanel(Panel7, "thread_top", frameLine), AlignLayout::Top);
    thread_top->resize(425, 1);
    thread_button = docked(makePanel(Panel7, "thread_button", frameLine), AlignLayout::Bottom);
    thread_button->resize(425, 1);
    thread_left = docked(makePanel(Panel7, "thread_left", frameLine), AlignLayout::Left);
    thread_left->resize(1, 270);
    thread_right = docked(makePanel(Panel7, "thread_right", frameLine), AlignLayout::Right);
    thread_right->resize(1, 270);

    mp = controls.mediaPlayer(Panel7);
    mp->widget()->setObjectName(QStringLiteral("mp"));
    docked(mp->widget(), AlignLayout::Client);

    ads = docked(makePanel(Panel7, "ads", Qt::black), AlignLayout::Client);
    AlignLayout::of(ads)->setContentsMargins(1, 1, 1, 1);
    // Laid over the video, whose window is a native one on X: only a native window of its own
    // stays above it there.
    ads->setAttribute(Qt::WA_NativeWindow);
    wb1 = controls.webBrowser(ads);
    wb1->widget()->setObjectName(QStringLiteral("wb1"));
    docked(wb1->widget(), AlignLayout::Client);

    createControlBar();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->start();

    createMenu();
}

void Tfplay::createControlBar()
{
    Panel2 = docked(makePanel(suiForm1, "Panel2", QColor(128, 128, 128)), AlignLayout::Bottom);
    Panel2->resize(439, 41);
    Panel8 = docked(makePanel(Panel2, "Panel8", QColor(128, 128, 128)), AlignLayout::Top);
    Panel8->resize(439, 41);
    Panel9 = docked(makePanel(Panel2, "Panel9", QColor(128, 128, 128)), AlignLayout::Client);
    Panel9->resize(439, 0);

    Image9 =
        docked(makePicture(Panel8, "Image9", Pictures::buttonsBackground()), AlignLayout::Left);
    Image9->resize(143, 41);
    play = makeButton(Panel8, "play", {16, 5, 37, 34}, QStringLiteral("播放"), Pictures::play());
    pause = makeButton(Panel8, "pause", {17, 5, 34, 34}, QStringLiteral("暂停"), Pictures::pause());
    play->raise(); // the play button lies over the pause button
    suiImageButton1 = makeButton(Panel8, "suiImageButton1", {59, 10, 27, 25},
                                 QStringLiteral("停止"), Pictures::stop());
    suiImageButton2 = makeButton(Panel8, "suiImageButton2", {87, 10, 26, 25},
                                 QStringLiteral("上一个"), Pictures::previous());
    suiImageButton3 = makeButton(Panel8, "suiImageButton3", {115, 10, 27, 25},
                                 QStringLiteral("下一个"), Pictures::next());

    playtract = docked(makePicture(Panel8, "playtract", Pictures::track(), ImagePanel::Stretch),
                       AlignLayout::Client);
    playtract->setToolTip(QStringLiteral("播放进度条"));
    hasplay = makeClickPanel(playtract, "hasplay", played);
    hasplay->setGeometry(1, 24, 2, 3);
    playMovie = makeButton(playtract, "playMovie", {1, 17, 18, 18}, QStringLiteral("播放进度条"),
                           Pictures::progressKnob());
    playMovie->setCursor(Qt::PointingHandCursor);

    suiImagePanel4 =
        docked(makePicture(Panel8, "suiImagePanel4", Pictures::volumeArea()), AlignLayout::Right);
    suiImagePanel4->resize(117, 41);
    nosound = makeButton(suiImagePanel4, "nosound", {5, 16, 24, 21}, QStringLiteral("声音"),
                         Pictures::unmute());
    sound = makeButton(suiImagePanel4, "sound", {5, 16, 24, 21}, QStringLiteral("静音"),
                       Pictures::mute());
    const QColor scrollBar(200, 200, 200);
    Label2 = new QLabel(QStringLiteral("-"), suiImagePanel4);
    Label1 = new QLabel(QStringLiteral("+"), suiImagePanel4);
    for (QLabel* l : {Label2, Label1}) {
        l->setFont(formFont(QStringLiteral("MS Sans Serif"), -16));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, scrollBar);
        l->setPalette(pal);
        l->adjustSize();
    }
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->move(30, 16);
    Label1->move(107, 16);
    soundBar = makePicture(suiImagePanel4, "soundBar", Pictures::volumeBar());
    soundBar->setGeometry(37, 25, 68, 3);
    soundBar->setToolTip(QStringLiteral("音量调整"));
    hasSound = makeClickPanel(suiImagePanel4, "hasSound", played);
    hasSound->setGeometry(37, 25, 3, 3);
    soundbutton = makeButton(suiImagePanel4, "soundbutton", {37, 16, 17, 18},
                             QStringLiteral("音量调整"), Pictures::volumeKnob());
    soundbutton->setCursor(Qt::PointingHandCursor);

    const QPoint controlePlaces[] = {{296, 8}, {352, 8}, {368, 8}, {387, 16}};
    ImagePanel** controles[] = {&controle1, &controle2, &controle3, &controle4};
    for (int i = 0; i < 4; ++i) {
        QByteArray name = "controle" + QByteArray::number(i + 1);
        *controles[i] = makePicture(Panel8, name.constData(), QPixmap());
        (*controles[i])->setGeometry(QRect(controlePlaces[i], QSize(16, 16)));
        (*controles[i])->hide();
    }
}

void Tfplay::createMenu()
{
    Pmenu = new SkinPopupMenu(this);
    Pmenu->setObjectName(QStringLiteral("Pmenu"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = Pmenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [this](const char* name) {
        QAction* a = Pmenu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        a->setText(QStringLiteral("-"));
        return a;
    };
    N9 = item("N9", QStringLiteral("打开文件"));
    N8 = separator("N8");
    N1 = item("N1", QStringLiteral("最小化"));
    N2 = item("N2", QStringLiteral("最大化/复原"));
    N3 = item("N3", QStringLiteral("全屏"));
    N4 = item("N4", QStringLiteral("总是最前"));
    N4->setCheckable(true);
    N12 = separator("N12");
    QX1 = item("QX1", QStringLiteral("关于QX"));
    N11 = item("N11", QStringLiteral("在线升级"));
    N10 = separator("N10");
    N6 = item("N6", QStringLiteral("关闭"));
}

void Tfplay::FormCreate()
{
    setRoundRegion(this, 0, 0, width(), height(), 10, 10);
    links_.serveMessageHook();
    dragging = false;
    paramsLoaded = true;
    session_.requireStartReport();
    session_.clearPaidItem();
    links_.dockPortal();
}

void Tfplay::FormClick()
{
    links_.serveMessageHook();
    dragging = false;
    paramsLoaded = true;
    session_.resetViewing();
}

void Tfplay::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
    QWidget::mousePressEvent(event);
}

void Tfplay::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a left press and release on the form itself, outside its child controls.
    const bool click = click_.release(event, rect());
    QWidget::mouseReleaseEvent(event);
    if (click)
        runHandler(this, &Tfplay::FormClick);
}
namespace {

QString infoCaption()
{
    return QStringLiteral("信息提示");
}

} // namespace

void Tfplay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window the window system shows again (restored from minimised) is no showing of ours.
    if (!event->spontaneous()) {
        startSequenceRunning_ = true;
        // No window is active yet: the sequence's error boxes belong to this window, in front
        // of it.
        runHandler(this, &Tfplay::FormShow);
        startSequenceRunning_ = false;
    }
}

void Tfplay::FormShow()
{
    if (!paramsLoaded) {
        resize(mp->widget()->width() + 6, height());
        ads->hide();
        links_.hidePortal();
        mp->showVerb();
    }

    if (!session_.fetchParameters(toCp936(wb1->Path()) + "message1.html")) {
        // Offline: the portal's home is our local page, and nothing is shown to the user.
        paramsLoaded = false;
        // Our animation rather than an empty advertisement area until something plays.
        wb1->Navigate(wb1->Path() + QStringLiteral("zelmora.swf"));
        mp->showVerb();
        return;
    }

    if (paramsLoaded)
        links_.sendPortalHome();
    readSetup();

    const ServiceParameters& p = session_.parameters();
    if (p.adsPage == "zelmora" || p.adsPage.empty())
        wb1->Navigate(wb1->Path() + QStringLiteral("zelmora.swf"));
    else
        wb1->Navigate(fromCp936(ServiceAddresses::browserAddress(p.adsPage)));

    if (session_.newerVersionOffered()) {
        if (p.updateMark == "1")
            startUpdater();
        else if (Dialogs::current().messageBox(
                     this, infoCaption(),
                     QStringLiteral("软件检测到有新的版本，确定现在就要升级到最新版本吗？"),
                     Dialogs::Buttons::YesNo, Dialogs::Icon::Question) == Dialogs::Result::Yes)
            startUpdater();
    }

    mp->showVerb();
}

void Tfplay::readSetup()
{
    // Only a new day writes here, so a write that failed was one.
    bool newDay = true;
    try {
        newDay = session_.readCounters();
    } catch (const SetupWriteError& e) {
        // The user learns that the settings are not kept; the owed report, the advertisement and
        // the update check must still follow, or a broken folder would also block every update.
        Application::instance()->showException(QString::fromUtf8(e.what()), this);
    }
    // A first start has no position stored (nor has a file with a malformed one): the form's knob
    // and the control's own volume stay.
    if (const auto left = session_.storedVolumeKnob()) {
        const VolumeKnob knob = volumeKnobAt(*left);
        soundbutton->move(knob.left, soundbutton->y());
        hasSound->resize(knob.filled, hasSound->height());
        mp->setVolume(knob.volume);
    }
    session_.settleOwedStopReport(newDay);
}

void Tfplay::startUpdater()
{
    Shell::open(AppPath() + "zelmora-update");
    Application::instance()->terminate();
}

void Tfplay::N11Click()
{
    if (session_.ownVersionOffered())
        Dialogs::current().messageBox(this, infoCaption(),
                                      QStringLiteral("您的软件现在已经是最新的版本！"),
                                      Dialogs::Buttons::Ok, Dialogs::Icon::Question);
    else
        startUpdater();
}

void Tfplay::playClick()
{
    if (mp->URL().isEmpty()) {
        if (dg.execute(this))
            mp->setURL(dg.fileName);
        return;
    }
    switch (mp->playState()) {
    case MediaPlayer::Playing:
        mp->pause();
        play->setHint(QStringLiteral("播放/打开媒体文件"));
        play->show();
        break;
    case MediaPlayer::Paused:
        // Whatever is paused resumes: a programme of the portal was never chosen in the dialog.
        mp->play();
        pause->setHint(QStringLiteral("暂停"));
        play->hide();
        pause->show();
        break;
    default:
        break;
    }
}

void Tfplay::pauseClick()
{
    mp->pause();
    play->show();
}

void Tfplay::suiImageButton1Click()
{
    mp->stop();
    mp->close();
    play->show();
    playMovie->move(1, playMovie->y());
    hasplay->resize(1, hasplay->height());
}

void Tfplay::suiImageButton2Click() {}

void Tfplay::soundClick()
{
    sound->hide();
    nosound->show();
    mp->setMute(true);
}

void Tfplay::nosoundClick()
{
    nosound->hide();
    sound->show();
    mp->setMute(false);
}

void Tfplay::N9Click()
{
    if (!dg.execute(this))
        return;
    session_.clearPaidItem();
    const std::string code = getMovieType(toCp936(dg.fileName));
    if (code == MovieType::played)
        mp->setURL(dg.fileName);
    if (code == MovieType::refused) {
        mp->stop();
        mp->close();
    }
    if (code == MovieType::browsed) {
        mp->stop();
        mp->close();
        wb1->Navigate(dg.fileName);
    }
}

void Tfplay::Timer1Timer()
{
    // The status row shows only what code page 936 can hold.
    msg->setText(fromCp936(toCp936(mp->status())));
}

// ---- Viewing reports and the play-time limit ----

// The status text changes many times per programme (connecting, buffering, playing, stopped), so
// the play state is read anew each time. Nothing that fails here reaches the user: the reports
// are the service's bookkeeping, and playback goes on without them.
void Tfplay::mpStatusChange()
{
    try {
        if (mp->playState() == MediaPlayer::Playing) {
            ads->hide();
            play->hide();
            pause->show();
            session_.sendStartReport();
            // The knob follows whatever plays; only the paid counting and the limit ask for the
            // paid item.
            if (!Timer2->isActive())
                Timer2->start();
        } else if (mp->playState() == MediaPlayer::Stopped) {
            viewingEnded();
        } else {
            showAdvertisement();
        }
    } catch (const std::exception&) {
    }
}

void Tfplay::showAdvertisement()
{
    ads->show();
    // Above the video's native window, wherever that was put last: leaving full screen makes
    // the control a child again, on top of its siblings.
    raiseWithNativeWindow(ads);
}

void Tfplay::viewingEnded()
{
    play->show();
    session_.viewingStopped();
    Timer2->stop();
    showAdvertisement();
    playMovie->move(1, playMovie->y());
    hasplay->resize(1, hasplay->height());
}

void Tfplay::Timer2Timer()
{
    setRoundRegion(this, 0, 0, width(), height(), 20, 20);
    if (mp->playState() != MediaPlayer::Playing)
        return;

    // Whole seconds, as the knob moves in whole steps anyway; a stream has no duration.
    if (const auto left =
            progressKnobForPosition(mp->currentPosition(), mp->duration(), playtract->width())) {
        playMovie->move(*left, playMovie->y());
        hasplay->resize(*left, hasplay->height());
    }

    if (session_.paidItem() && mp->playState() == MediaPlayer::Playing)
        session_.countPaidSecond();

    if (session_.limitReached()) {
        mp->stop();
        links_.showInPortal(session_.parameters().msgPage);
    }
}

void Tfplay::playProgramme(const std::string& media)
{
    const std::string code = getMovieType(media);
    // A portal page may hand over only programmes of the network, never a local file nor any
    // other protocol that the media control would open: those play nothing, like an address of
    // no known type.
    if (code == MovieType::played && isProgrammeAddress(media)) {
        const int state = mp->playState();
        if (state == MediaPlayer::Playing || state == MediaPlayer::Paused) {
            mp->stop();
            // The new address is loaded at once, so the control's state has moved on when its
            // event for this stop arrives: the stop of this viewing is handled here.
            viewingEnded();
            session_.requireStartReport();
        }
        mp->setURL(fromCp936(media));
    }
    if (code == MovieType::refused) {
        session_.requireStartReport();
        mp->stop();
        mp->close();
    }
    session_.programmeLinkFollowed();
}

void Tfplay::stopViewing()
{
    session_.requireStartReport();
    mp->stop();
}

// The progress and volume knobs.

std::int32_t Tfplay::cursorX() const
{
    return QCursor::pos().x() - frameGeometry().x();
}

void Tfplay::progressMove()
{
    const auto left = progressKnobLeft(cursorX(), playtract->width());
    if (!left)
        return;
    playMovie->move(*left, playMovie->y());
    hasplay->resize(*left, hasplay->height());
}

void Tfplay::seek()
{
    // The knob's place is the played part's width: whatever placed the knob last, a move, the
    // tick or a stop.
    if (const auto position = seekPosition(hasplay->width(), playtract->width(), mp->duration()))
        mp->setCurrentPosition(*position);
}

void Tfplay::playMovieMouseDown()
{
    dragging = true;
}

void Tfplay::playMovieMouseMove()
{
    if (dragging)
        progressMove();
}

void Tfplay::playMovieMouseUp()
{
    if (mp->playState() == MediaPlayer::Playing && dragging)
        seek();
    dragging = false;
}

void Tfplay::playtractClick()
{
    progressMove();
    if (mp->playState() == MediaPlayer::Playing)
        seek();
}

void Tfplay::volumeMove()
{
    const auto knob = volumeKnob(cursorX(), playtract->width());
    if (!knob)
        return;
    soundbutton->move(knob->left, soundbutton->y());
    hasSound->resize(knob->filled, hasSound->height());
    mp->setVolume(knob->volume);
    session_.storeVolumeKnob(knob->left);
}

void Tfplay::soundbuttonMouseDown()
{
    dragging = true;
}

void Tfplay::soundbuttonMouseMove()
{
    if (dragging)
        volumeMove();
}

void Tfplay::soundbuttonMouseUp()
{
    dragging = false;
}

void Tfplay::soundBarClick()
{
    volumeMove();
}

void Tfplay::hasSoundClick()
{
    soundBarClick();
}

// Window behaviour and the context menu.

void Tfplay::FormResize()
{
    setRoundRegion(this, 0, 0, width(), height(), 10, 10);
    // The start sequence shows the control itself once it is done, also after narrowing the
    // window.
    if (!startSequenceRunning_)
        mp->showVerb();
    if (isMinimized())
        Application::instance()->minimize();
}

void Tfplay::WMMove()
{
    links_.playerMoved(frameGeometry());
}

bool Tfplay::overVideo(QWidget* target, QMouseEvent* event) const
{
    // The controls' widgets hold the widgets that take the presses; only those count, not the
    // controls' own frames.
    auto inside = [target](QWidget* control) {
        return control && target != control && control->isAncestorOf(target);
    };
    if (!inside(mp->widget()) && !inside(wb1->widget()))
        return false;
    // Only presses on the window's own area, not outside its round shape.
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    return rect().contains(at) && (mask().isEmpty() || mask().contains(at));
}

bool Tfplay::AppMessage(QWidget* target, QMouseEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    bool handled = false;
    if (event->button() == Qt::RightButton && overVideo(target, event)) {
        handled = true;
        Dialogs::current().popupMenu(Pmenu, QCursor::pos());
    }
    if (event->button() == Qt::LeftButton && overVideo(target, event))
        links_.togglePortal(frameGeometry());
    if (event->button() == Qt::RightButton && links_.portalBrowserHolds(target))
        Dialogs::current().popupMenu(Pmenu, QCursor::pos());
    return handled;
}

void Tfplay::N1Click()
{
    Application::instance()->minimize();
}

void Tfplay::N2Click()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void Tfplay::N3Click()
{
    if (mp->playState() == MediaPlayer::Playing)
        mp->setFullScreen(true);
}

void Tfplay::setTopMost(bool on)
{
    // Through the window handle: changing the widget's flags would re-create the window, hide
    // it and show it again, and the showing would run the start sequence once more.
    overrideWindowFlags(on ? windowFlags() | Qt::WindowStaysOnTopHint
                           : windowFlags() & ~Qt::WindowStaysOnTopHint);
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, on);
}

void Tfplay::N4Click()
{
    const bool wasTopMost = N4->isChecked();
    setTopMost(!wasTopMost);
    N4->setChecked(!wasTopMost);
}

void Tfplay::QX1Click()
{
    Shell::open(session_.deployment().productHome);
}

void Tfplay::N6Click()
{
    Application::instance()->terminate();
}

void Tfplay::FormCloseQuery(bool& CanClose)
{
    CanClose = false;
    setTopMost(false);
    const int state = mp->playState();
    if (state == MediaPlayer::Playing || state == MediaPlayer::Paused)
        mp->stop();
    const auto answer = Dialogs::current().messageBox(this, QStringLiteral("确认"),
                                                      QStringLiteral("你确认要退出系统吗？"),
                                                      Dialogs::Buttons::YesNo, Dialogs::Icon::None);
    if (answer != Dialogs::Result::Yes)
        return;
    // Only a web page: the service must not be able to make the shell start a local program.
    const std::string& closePage = session_.parameters().closePage;
    if (startsWithWebScheme(closePage))
        Shell::open(closePage);
    mp->stop();
    Application::instance()->terminate();
}

void Tfplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A window not yet on the screen has its shape from FormCreate.
    if (isVisible())
        runHandler(this, &Tfplay::FormResize);
}

void Tfplay::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    runHandler(this, &Tfplay::WMMove);
}

void Tfplay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Minimising changes no size in Qt, but it is a size change for the window's handling.
    if (isMinimized()) {
        runHandler(this, &Tfplay::FormResize);
        return;
    }
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->oldState().testFlag(Qt::WindowMinimized))
        links_.playerRestored();
}

void Tfplay::closeEvent(QCloseEvent* event)
{
    answerCloseQuery(event, this, &Tfplay::FormCloseQuery);
}

void Tfplay::bindHandlers()
{
    bindHandler(play, &ImageButton::clicked, this, &Tfplay::playClick);
    bindHandler(pause, &ImageButton::clicked, this, &Tfplay::pauseClick);
    bindHandler(suiImageButton1, &ImageButton::clicked, this, &Tfplay::suiImageButton1Click);
    bindHandler(suiImageButton2, &ImageButton::clicked, this, &Tfplay::suiImageButton2Click);
    bindHandler(sound, &ImageButton::clicked, this, &Tfplay::soundClick);
    bindHandler(nosound, &ImageButton::clicked, this, &Tfplay::nosoundClick);
    bindHandler(Timer1, &QTimer::timeout, this, &Tfplay::Timer1Timer);
    bindHandler(mp->OnStatusChange, this, &Tfplay::mpStatusChange);
    bindHandler(Timer2, &QTimer::timeout, this, &Tfplay::Timer2Timer);

    bindHandler(playMovie, &ImageButton::mouseDown, this, &Tfplay::playMovieMouseDown);
    bindHandler(playMovie, &ImageButton::mouseMove, this, &Tfplay::playMovieMouseMove);
    bindHandler(playMovie, &ImageButton::mouseUp, this, &Tfplay::playMovieMouseUp);
    bindHandler(playtract, &ImagePanel::clicked, this, &Tfplay::playtractClick);
    bindHandler(hasplay, &ClickPanel::clicked, this, &Tfplay::playtractClick);
    bindHandler(soundbutton, &ImageButton::mouseDown, this, &Tfplay::soundbuttonMouseDown);
    bindHandler(soundbutton, &ImageButton::mouseMove, this, &Tfplay::soundbuttonMouseMove);
    bindHandler(soundbutton, &ImageButton::mouseUp, this, &Tfplay::soundbuttonMouseUp);
    bindHandler(soundBar, &ImagePanel::clicked, this, &Tfplay::soundBarClick);
    bindHandler(hasSound, &ClickPanel::clicked, this, &Tfplay::hasSoundClick);

    bindHandler(N9, &QAction::triggered, this, &Tfplay::N9Click);
    bindHandler(N1, &QAction::triggered, this, &Tfplay::N1Click);
    bindHandler(N2, &QAction::triggered, this, &Tfplay::N2Click);
    bindHandler(N3, &QAction::triggered, this, &Tfplay::N3Click);
    // The item toggles its own check mark before it reports the click; the handler decides.
    bindHandler(N4, &QAction::triggered, this, [this] {
        N4->setChecked(!N4->isChecked());
        N4Click();
    });
    bindHandler(QX1, &QAction::triggered, this, &Tfplay::QX1Click);
    bindHandler(N11, &QAction::triggered, this, &Tfplay::N11Click);
    bindHandler(N6, &QAction::triggered, this, &Tfplay::N6Click);
}
