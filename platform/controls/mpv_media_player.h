#pragma once
#include "controls/media_player.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <vector>

struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
class VideoWidget;

// The media-player control over libmpv. The video is drawn by a VideoWidget inside the control's
// widget: on X by libmpv's own video output in the widget's window, elsewhere through memory.
// libmpv's threads only post queued calls to this object; its events are handled on the GUI
// thread.
//
// Besides 1, 2 and 3, playState() reads Transitioning (9) while a media is being opened and
// Buffering (6) while playback waits for data, so that a status handler can tell those from a
// stop.
class MpvMediaPlayer : public QObject, public MediaPlayer
{
    Q_OBJECT
public:
    enum TransitionalState { Buffering = 6, Transitioning = 9 };

    // libmpv starts with the first media; a media that cannot be loaded because libmpv cannot be
    // loaded or started throws ControlError then.
    explicit MpvMediaPlayer(QWidget* parent);
    ~MpvMediaPlayer() override;

    QString URL() const override { return url_; }
    void setURL(const QString& url) override;
    int playState() const override { return playState_; }
    QString status() const override { return status_; }
    void setFullScreen(bool on) override;
    bool fullScreen() const override { return fullScreen_; }

    void play() override;
    void pause() override;
    void stop() override;
    double currentPosition() const override;
    void setCurrentPosition(double seconds) override;
    double duration() const override;

    void setMute(bool on) override;
    bool mute() const override { return mute_; }
    void setVolume(int volume) override;
    int volume() const override { return volume_; }

    void close() override;
    void showVerb() override;

    QWidget* widget() override { return container_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Loads and starts libmpv if it does not run yet.
    void start();
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void load();
    void updateState();
    void setState(int state, const QString& text);
    void command(std::initializer_list<const char*> args);
    void setFlag(const char* name, bool on);
    double readDouble(const char* name) const;

    const bool ownWindow_; // libmpv's own output draws into the video's window
    const MpvLibrary* lib_ = nullptr;
    mpv_handle* mpv_ = nullptr; // null until the first media
    mpv_render_context* render_ = nullptr;
    QPointer<QWidget> container_;
    QPointer<VideoWidget> video_;
    std::atomic<bool> eventsPosted_{false};
    std::atomic<bool> updatePosted_{false};

    QString url_;
    int playState_ = Stopped;
    QString status_;
    bool mute_ = false;
    int volume_ = 50;
    bool fullScreen_ = false;
    QRect normalGeometry_;
    std::vector<QPointer<QWidget>> above_; // while full screen: the siblings that were above it

    // The playlist entry of the media last asked for, -1 when none: events of entries that a
    // later load or a stop replaced are ignored.
    int64_t expectedEntry_ = -1;
    bool loaded_ = false;  // that media is open (start-file seen, end-file not yet)
    bool started_ = false; // its playback has begun
    bool paused_ = false;
    bool waitingForData_ = false;
    bool outputChosen_ = false; // the video output for a window of ours is set
};
