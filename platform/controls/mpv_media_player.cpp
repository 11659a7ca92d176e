#include "controls/mpv_media_player.h"

#include "controls/mpv_library.h"
#include "controls/video_widget.h"
#include "gui/native_stacking.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace {

const QString textConnecting = QStringLiteral("正在连接...");
const QString textBuffering = QStringLiteral("正在缓冲...");
const QString textPlaying = QStringLiteral("正在播放");
const QString textPaused = QStringLiteral("已暂停");
const QString textStopped = QStringLiteral("已停止");
const QString textCannotOpen = QStringLiteral("无法打开媒体");

enum Observed : uint64_t { ObservePause = 1, ObserveWaiting };

// libmpv finds its protocols by their lower-case names ("HTTP://" is refused), while an address's
// scheme is any case; a local path stays as it is.
QString withLowerCaseScheme(const QString& url)
{
    const qsizetype end = url.indexOf(QLatin1String("://"));
    if (end < 1 || !url.at(0).isLetter())
        return url;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = url.at(i);
        if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return url;
    }
    return url.left(end).toLower() + url.mid(end);
}

// Whether OpenGL on this X display may be drawn by a GPU: direct rendering goes through the
// server's DRI3 or DRI2 extension, or NVIDIA's own. Without any of them (a virtual X server, a
// machine without a GPU driver) the CPU draws it, and libmpv's GPU output would do its shading
// there, dearer than the plain X output's scaling. Asked once, of the X server alone, so that no
// OpenGL driver is loaded for it: the answer holds for the process. Where a GPU may draw, libmpv
// itself passes over a software renderer it meets while trying its outputs in turn, as the mpv
// program does.
bool gpuMayDraw()
{
    static const bool gpu = [] {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return false;
        std::unique_ptr<xcb_list_extensions_reply_t, decltype(&std::free)> reply(
            xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr),
            &std::free);
        if (!reply)
            return false;
        for (auto it = xcb_list_extensions_names_iterator(reply.get()); it.rem; xcb_str_next(&it)) {
            const std::string_view name(xcb_str_name(it.data), xcb_str_name_length(it.data));
            if (name == "DRI3" || name == "DRI2" || name == "NV-GLX")
                return true;
        }
        return false;
    }();
    return gpu;
}

ControlError mpvError(const std::string& what, int code)
{
    return ControlError("媒体播放器：" + what + "：" + mpvLibrary().errorString(code));
}

} // namespace

MpvMediaPlayer::MpvMediaPlayer(QWidget* parent)
    // libmpv draws into a window it is given only on X; elsewhere (the offscreen platform) the
    // frames go through memory.
    : ownWindow_(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    container_ = new QWidget(parent);
    container_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(0, 0, 0, 0);
    video_ = new VideoWidget(container_, ownWindow_ ? VideoWidget::Output::NativeWindow
                                                    : VideoWidget::Output::Memory);
    layout->addWidget(video_);
    container_->installEventFilter(this);
    video_->installEventFilter(this);

    // libmpv is loaded once the program's windows are on the screen and its event loop runs,
    // beside the GUI thread; the first media waits for it if it comes sooner.
    QTimer::singleShot(0, this, [] { preloadMpvLibrary(); });
}

void MpvMediaPlayer::start()
{
    if (mpv_)
        return;
    const MpvLibrary& lib = mpvLibrary();
    mpv_handle* mpv = lib.create();
    if (!mpv)
        throw ControlError("媒体播放器：无法创建 libmpv");
    // No configuration, scripts or key bindings of the user's own mpv: the control has no
    // built-in user interface, shows no messages over the video and never asks anything. Its
    // video window takes neither keys nor the mouse, so presses over the video reach the
    // control's own windows as presses over any other widget do.
    const QByteArray volume = QByteArray::number(volume_);
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-cursor", "no"},
        {"cursor-autohide", "no"},
        {"osc", "no"},
        // Nor the scripts built into libmpv, which would only start threads of their own to
        // wait for keys the control never passes on.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"osd-level", "0"},
        {"idle", "yes"},
        {"keep-open", "no"},
        // In a window of ours the output is chosen at the first load; elsewhere into memory.
        {"vo", ownWindow_ ? "" : "libmpv"},
        // The GPU output's context on X. Its other contexts would only fail here, and probing
        // the one for a bare console (drm) in this program broke its connection to the X server.
        {"gpu-context", "x11egl"},
        {"hwdec", "no"},
        {"keepaspect", "no"}, // stretched to fit the control
        // What was set on the control before libmpv ran.
        {"volume", volume.constData()},
        {"mute", mute_ ? "yes" : "no"},
        {"network-timeout", "30"},
    };
    for (auto [name, value] : options)
        lib.setOptionString(mpv, name, value);
    if (int err = lib.initialize(mpv); err < 0) {
        lib.terminateDestroy(mpv);
        throw mpvError("无法启动 libmpv", err);
    }

    mpv_render_context* render = nullptr;
    if (!ownWindow_) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (int err = lib.renderContextCreate(&render, mpv, params); err < 0) {
            lib.terminateDestroy(mpv);
            throw mpvError("无法创建视频渲染器", err);
        }
    }

    lib_ = &lib;
    mpv_ = mpv;
    render_ = render;
    if (video_)
        video_->setRenderContext(render_);
    lib.observeProperty(mpv_, ObservePause, "pause", MPV_FORMAT_FLAG);
    lib.observeProperty(mpv_, ObserveWaiting, "paused-for-cache", MPV_FORMAT_FLAG);
    if (render_)
        lib.renderContextSetUpdateCallback(render_, &MpvMediaPlayer::onRenderUpdate, this);
    lib.setWakeupCallback(mpv_, &MpvMediaPlayer::onWakeup, this);
}

MpvMediaPlayer::~MpvMediaPlayer()
{
    if (!mpv_)
        return;
    // Once these return, libmpv calls nothing of ours any more; queued calls already posted die
    // with this object.
    lib_->setWakeupCallback(mpv_, nullptr, nullptr);
    if (render_) {
        lib_->renderContextSetUpdateCallback(render_, nullptr, nullptr);
        if (video_)
            video_->setRenderContext(nullptr);
        lib_->renderContextFree(render_);
    }
    lib_->terminateDestroy(mpv_);
}

// Both callbacks run on libmpv's threads: they only post, at most one call at a time.
void MpvMediaPlayer::onWakeup(void* self)
{
    auto* player = static_cast<MpvMediaPlayer*>(self);
    if (!player->eventsPosted_.exchange(true))
        QMetaObject::invokeMethod(player, &MpvMediaPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvMediaPlayer::onRenderUpdate(void* self)
{
    auto* player = static_cast<MpvMediaPlayer*>(self);
    if (!player->updatePosted_.exchange(true))
        QMetaObject::invokeMethod(
            player,
            [player] {
                player->updatePosted_ = false;
                if (player->video_)
                    player->video_->update();
            },
            Qt::QueuedConnection);
}

void MpvMediaPlayer::drainEvents()
{
    eventsPosted_ = false;
    for (;;) {
        mpv_event* event = lib_->waitEvent(mpv_, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        auto* info = static_cast<mpv_event_start_file*>(event.data);
        if (info->playlist_entry_id == expectedEntry_) {
            loaded_ = true;
            started_ = false;
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (loaded_) {
            started_ = true;
            updateState();
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        auto* prop = static_cast<mpv_event_property*>(event.data);
        if (prop->format != MPV_FORMAT_FLAG)
            break;
        bool on = *static_cast<int*>(prop->data) != 0;
        if (event.reply_userdata == ObservePause)
            paused_ = on;
        else if (event.reply_userdata == ObserveWaiting)
            waitingForData_ = on;
        updateState();
        break;
    }
    case MPV_EVENT_END_FILE: {
        auto* info = static_cast<mpv_event_end_file*>(event.data);
        // The end of a media that another load or a stop already replaced is no news.
        if (info->playlist_entry_id != expectedEntry_)
            break;
        expectedEntry_ = -1;
        if (video_)
            video_->clearFrame();
        // A media that played and then failed (an audio device that would not open, a stream
        // cut off) has ended like any other; only one that never began could not be opened.
        bool failed = info->reason == MPV_END_FILE_REASON_ERROR && !started_;
        loaded_ = false;
        started_ = false;
        setState(Stopped, failed ? textCannotOpen : textStopped);
        break;
    }
    default:
        break;
    }
}

void MpvMediaPlayer::updateState()
{
    if (!loaded_)
        return;
    if (paused_)
        setState(Paused, textPaused);
    else if (!started_)
        setState(Transitioning, textConnecting);
    else if (waitingForData_)
        setState(Buffering, textBuffering);
    else
        setState(Playing, textPlaying);
}

void MpvMediaPlayer::setState(int state, const QString& text)
{
    playState_ = state;
    if (text == status_)
        return;
    status_ = text;
    // Raised from the event loop, never from inside the caller's own call: a handler that calls
    // the control again finds it in a settled state.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnStatusChange)
                OnStatusChange();
        },
        Qt::QueuedConnection);
}

void MpvMediaPlayer::command(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    if (int err = lib_->command(mpv_, argv.data()); err < 0)
        throw mpvError(std::string("命令 ") + argv[0] + " 失败", err);
}

void MpvMediaPlayer::setFlag(const char* name, bool on)
{
    int value = on ? 1 : 0;
    if (int err = lib_->setProperty(mpv_, name, MPV_FORMAT_FLAG, &value); err < 0)
        throw mpvError(std::string("无法设置 ") + name, err);
}

double MpvMediaPlayer::readDouble(const char* name) const
{
    double value = 0;
    if (lib_->getProperty(mpv_, name, MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value;
}

void MpvMediaPlayer::load()
{
    start();
    if (!render_ && video_) {
        if (!outputChosen_) {
            // mpv's own order of outputs, less those that cannot draw into a given window; the
            // GPU output only where a GPU may draw.
            const char* outputs = gpuMayDraw() ? "gpu,xv,x11" : "xv,x11";
            if (int err = lib_->setPropertyString(mpv_, "vo", outputs); err < 0)
                throw mpvError("无法选择视频输出", err);
            outputChosen_ = true;
        }
        // The window the video output is made in when the media's video starts; asked for each
        // time, as making the control a window of its own and back gives it a new one.
        int64_t wid = static_cast<int64_t>(video_->winId());
        if (int err = lib_->setProperty(mpv_, "wid", MPV_FORMAT_INT64, &wid); err < 0)
            throw mpvError("无法设置视频窗口", err);
    }
    setFlag("pause", false); // playback starts by itself
    paused_ = false;
    QByteArray url = withLowerCaseScheme(url_).toUtf8();
    command({"loadfile", url.constData(), "replace"});
    // The entry just added is the last of the playlist; its events are the ones that count.
    int64_t count = 0;
    lib_->getProperty(mpv_, "playlist-count", MPV_FORMAT_INT64, &count);
    QByteArray idName = "playlist/" + QByteArray::number(qint64(count - 1)) + "/id";
    int64_t id = -1;
    if (lib_->getProperty(mpv_, idName.constData(), MPV_FORMAT_INT64, &id) < 0)
        throw ControlError("媒体播放器：无法载入媒体");
    expectedEntry_ = id;
    loaded_ = false;
    started_ = false;
    setState(Transitioning, textConnecting);
}

void MpvMediaPlayer::setURL(const QString& url)
{
    if (url.isEmpty()) {
        close();
        return;
    }
    url_ = url;
    load();
}

void MpvMediaPlayer::play()
{
    if (url_.isEmpty())
        return;
    if (expectedEntry_ < 0) {
        load(); // stopped or at the end: start the media again
        return;
    }
    if (paused_) {
        setFlag("pause", false);
        paused_ = false;
        updateState();
    }
}

void MpvMediaPlayer::pause()
{
    if (expectedEntry_ < 0 || paused_)
        return;
    setFlag("pause", true);
    paused_ = true;
    if (loaded_)
        updateState();
}

void MpvMediaPlayer::stop()
{
    if (expectedEntry_ >= 0) {
        command({"stop"});
        expectedEntry_ = -1;
        loaded_ = false;
        started_ = false;
        if (video_)
            video_->clearFrame();
    }
    setState(Stopped, textStopped);
}

double MpvMediaPlayer::currentPosition() const
{
    return loaded_ ? readDouble("time-pos") : 0;
}

void MpvMediaPlayer::setCurrentPosition(double seconds)
{
    // Without an open media there is nothing to move, as with a stopped player.
    if (!loaded_)
        return;
    QByteArray value = QByteArray::number(seconds < 0 ? 0 : seconds, 'f', 3);
    command({"seek", value.constData(), "absolute"});
}

double MpvMediaPlayer::duration() const
{
    return loaded_ ? readDouble("duration") : 0;
}

void MpvMediaPlayer::setMute(bool on)
{
    // Before libmpv runs the setting waits for it.
    if (mpv_)
        setFlag("mute", on);
    mute_ = on;
}

void MpvMediaPlayer::setVolume(int volume)
{
    volume = std::clamp(volume, 0, 100);
    double value = volume;
    if (mpv_)
        if (int err = lib_->setProperty(mpv_, "volume", MPV_FORMAT_DOUBLE, &value); err < 0)
            throw mpvError("无法设置音量", err);
    volume_ = volume;
}

void MpvMediaPlayer::close()
{
    stop();
    url_.clear();
}

void MpvMediaPlayer::showVerb()
{
    if (!container_)
        return;
    container_->show();
    video_->show();
    video_->update();
}

void MpvMediaPlayer::setFullScreen(bool on)
{
    if (!container_ || on == fullScreen_)
        return;
    fullScreen_ = on;
    // The container itself becomes the full-screen window, so the video stays its descendant
    // and presses over it still count as presses on the control.
    if (on) {
        normalGeometry_ = container_->geometry();
        // The widgets stacked above the control, bottom to top: made a child again, it would
        // otherwise come back on top of them all.
        above_.clear();
        bool isAbove = false;
        if (QWidget* parent = container_->parentWidget()) {
            for (QObject* sibling : parent->children()) {
                if (sibling == container_)
                    isAbove = true;
                else if (auto* widget = qobject_cast<QWidget*>(sibling); widget && isAbove)
                    above_.push_back(widget);
            }
        }
        QRect screen = container_->screen()->geometry();
        container_->setWindowFlag(Qt::Window, true);
        // Without a window manager the full-screen state alone would not resize the window.
        container_->setGeometry(screen);
        container_->showFullScreen();
        container_->activateWindow();
        container_->setFocus();
    } else {
        container_->setWindowFlag(Qt::Window, false);
        container_->setGeometry(normalGeometry_);
        container_->show();
        // Back to its place among its siblings: a widget laid over the video stays over it.
        for (const QPointer<QWidget>& widget : above_)
            if (widget && widget->parentWidget() == container_->parentWidget())
                raiseWithNativeWindow(widget);
        above_.clear();
    }
}

bool MpvMediaPlayer::eventFilter(QObject* watched, QEvent* event)
{
    if (fullScreen_) {
        bool leave = event->type() == QEvent::MouseButtonDblClick ||
                     (event->type() == QEvent::KeyPress &&
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape);
        if (leave) {
            setFullScreen(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The meta-object code in this file's own object, not in the one the library's other classes
// share: a program that uses the media player alone links none of the browser.
#include "moc_mpv_media_player.cpp"
