/*
 * Implements the scripted media-player control. Each setter and command records its call text in
 * calls before calling check, so a call the test made fail still appears in calls. check throws
 * ControlError when the operation's name is in failing, and only after it passes is the stored
 * field changed, so a failed setter leaves the old value readable. Getters that can be made to
 * fail call check as well but record nothing. close() clears the address, while play, pause, stop
 * and showVerb only record and check.
 */
#include "fake_media_player.h"

// A parented widget is owned by its Qt parent; otherwise ownWidget_ owns it, and widget_ points at
// it either way.
FakeMediaPlayer::FakeMediaPlayer(QWidget* parent)
{
    if (parent) {
        widget_ = new QWidget(parent);
    } else {
        ownWidget_ = std::make_unique<QWidget>();
        widget_ = ownWidget_.get();
    }
    widget_->setObjectName(QStringLiteral("FakeMediaPlayer"));
}

FakeMediaPlayer::~FakeMediaPlayer() = default;

// Used by getters too, so a test can make reading the state throw as the real control might.
void FakeMediaPlayer::check(const char* operation) const
{
    if (failing.contains(QLatin1String(operation)))
        throw ControlError(std::string("media player: ") + operation + " failed");
}

void FakeMediaPlayer::record(const QString& call)
{
    calls.append(call);
}

void FakeMediaPlayer::raiseStatusChange()
{
    if (OnStatusChange)
        OnStatusChange();
}

QString FakeMediaPlayer::URL() const
{
    check("URL");
    return url_;
}

void FakeMediaPlayer::setURL(const QString& url)
{
    // The address is appended after one space, so setURL("clip.wmv") records "setURL clip.wmv".
    record(QStringLiteral("setURL ") + url);
    check("setURL");
    url_ = url;
}

int FakeMediaPlayer::playState() const
{
    check("playState");
    return playState_;
}

QString FakeMediaPlayer::status() const
{
    check("status");
    return status_;
}

void FakeMediaPlayer::setFullScreen(bool on)
{
    // The flag is written as 1 or 0, so setFullScreen(true) records "setFullScreen 1".
    record(QStringLiteral("setFullScreen %1").arg(on ? 1 : 0));
    check("setFullScreen");
    fullScreen_ = on;
}

void FakeMediaPlayer::play()
{
    record(QStringLiteral("play"));
    check("play");
}

void FakeMediaPlayer::pause()
{
    record(QStringLiteral("pause"));
    check("pause");
}

void FakeMediaPlayer::stop()
{
    record(QStringLiteral("stop"));
    check("stop");
}

double FakeMediaPlayer::currentPosition() const
{
    check("currentPosition");
    return position_;
}

void FakeMediaPlayer::setCurrentPosition(double seconds)
{
    // QString::number uses its shortest general form, so 12.5 records "setCurrentPosition 12.5".
    record(QStringLiteral("setCurrentPosition ") + QString::number(seconds));
    check("setCurrentPosition");
    position_ = seconds;
}

double FakeMediaPlayer::duration() const
{
    check("duration");
    return duration_;
}

void FakeMediaPlayer::setMute(bool on)
{
    record(QStringLiteral("setMute %1").arg(on ? 1 : 0));
    check("setMute");
    mute_ = on;
}

void FakeMediaPlayer::setVolume(int volume)
{
    record(QStringLiteral("setVolume %1").arg(volume));
    check("setVolume");
    volume_ = volume;
}

void FakeMediaPlayer::close()
{
    record(QStringLiteral("close"));
    check("close");
    // Only the address is cleared; the play state, position and duration keep what the test set.
    url_.clear();
}

void FakeMediaPlayer::showVerb()
{
    record(QStringLiteral("showVerb"));
    check("showVerb");
}
