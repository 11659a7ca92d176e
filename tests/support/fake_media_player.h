#pragma once
#include "controls/media_player.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

// A media-player control that a test scripts: it plays nothing, its play state, status text,
// position and duration are what the test sets, and it records every call it receives ("setURL
// clip.wmv", "play", "pause", "stop", "close", "setVolume 40", "setMute 1", "setFullScreen 1",
// "setCurrentPosition 12.5", "showVerb"). The address, volume, mute and full screen it is given
// read back as set; close() empties the address.
class FakeMediaPlayer : public MediaPlayer
{
public:
    // The widget is a plain child of parent (a window of its own when parent is null).
    explicit FakeMediaPlayer(QWidget* parent = nullptr);
    ~FakeMediaPlayer() override;

    // Scripted state.
    void setPlayState(int state) { playState_ = state; }
    void setStatus(const QString& status) { status_ = status; }
    void setPosition(double seconds) { position_ = seconds; }
    void setDuration(double seconds) { duration_ = seconds; }
    // Raises OnStatusChange, as the control does when its status text changes.
    void raiseStatusChange();

    // The calls received, in order.
    QStringList calls;
    // Operations (by the names used in calls, e.g. "stop", "playState") that throw ControlError.
    QStringList failing;

    QString URL() const override;
    void setURL(const QString& url) override;
    int playState() const override;
    QString status() const override;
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
    QWidget* widget() override { return widget_; }

private:
    void check(const char* operation) const;
    void record(const QString& call);

    std::unique_ptr<QWidget> ownWidget_;
    QPointer<QWidget> widget_;
    QString url_;
    int playState_ = Stopped;
    QString status_;
    double position_ = 0;
    double duration_ = 0;
    bool fullScreen_ = false;
    bool mute_ = false;
    int volume_ = 50;
};
