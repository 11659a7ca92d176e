#pragma once
// Test media made at test time with ffmpeg, and waiting helpers for the control tests.
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Runs ffmpeg with args; fails the test when it cannot make the file.
inline void ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    ASSERT_TRUE(p.waitForFinished(60000)) << "ffmpeg did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A WMV clip of `seconds`: left half red, right half blue, with a tone.
inline void makeClip(const QString& path, int seconds, int width = 320, int height = 240)
{
    const QString d = QString::number(seconds);
    const QString half = QStringLiteral("%1x%2").arg(width / 2).arg(height);
    ffmpeg({"-f", "lavfi", "-i",
            QStringLiteral("color=c=red:s=%1:d=%2:r=25[a];color=c=blue:s=%1:d=%2:r=25[b];"
                           "[a][b]hstack")
                .arg(half, d),
            "-f", "lavfi", "-i", "sine=frequency=440:duration=" + d, "-c:v", "wmv2", "-c:a",
            "wmav2", path});
}

// The length of a media file as ffprobe reads it, in seconds.
inline double probeDuration(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", path});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed().toDouble();
}

inline bool waitFor(const std::function<bool()>& condition, int ms = 15000)
{
    return QTest::qWaitFor(condition, ms);
}

// True when c is close to the wanted colour (lossy video shifts colours a little).
inline bool near(QColor c, QColor want, int tolerance = 70)
{
    return std::abs(c.red() - want.red()) <= tolerance &&
           std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
}
