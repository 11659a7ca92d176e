#pragma once
#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

struct ControlError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The embedded media-player control. All calls and events happen on the GUI thread; an operation
// that fails throws ControlError.
class MediaPlayer
{
public:
    enum PlayState { Stopped = 1, Paused = 2, Playing = 3 };

    virtual ~MediaPlayer() = default;

    // Empty when nothing is loaded. Writing it loads the file or address and starts playing.
    virtual QString URL() const = 0;
    virtual void setURL(const QString& url) = 0;
    // 1 stopped, 2 paused, 3 playing.
    virtual int playState() const = 0;
    // A short text for the status label.
    virtual QString status() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool fullScreen() const = 0;

    // Transport: play, pause and stop the loaded media, and its position in seconds.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual double currentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    // The loaded media's length in seconds; 0 when unknown.
    virtual double duration() const = 0;

    // The sound: muted or not, and the volume 0..100.
    virtual void setMute(bool on) = 0;
    virtual bool mute() const = 0;
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;

    // The current media is given up.
    virtual void close() = 0;
    // The control shows itself in its area, the video in front.
    virtual void showVerb() = 0;

    // Raised whenever the status text changes, at least once after each entry into playing and
    // into stopped; on the GUI thread.
    std::function<void()> OnStatusChange;

    // The control's widget; the widgets that show the video and take the presses over it are it
    // or its descendants.
    virtual QWidget* widget() = 0;
};
