// Plays a 10-second 640x360 clip in a 423x270 MpvMediaPlayer, then in the mpv program in a
// 423x270 window on the same X display, and prints the CPU time (user + system, all threads)
// of each.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_controls [mpv options...]
#include "controls/mpv_media_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double seconds(const timeval& t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

double cpuOf(const rusage& r)
{
    return seconds(r.ru_utime) + seconds(r.ru_stime);
}

double selfCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuOf(r);
}

bool makeClip(const QString& path)
{
    QProcess p;
    p.start("ffmpeg", {"-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=duration=10:size=640x360:rate=25",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:duration=10",
                       "-c:v",
                       "wmv2",
                       "-b:v",
                       "1M",
                       "-c:a",
                       "wmav2",
                       path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

struct Figures
{
    double cpu = 0;
    double wall = 0;
};

Figures playInControl(const QString& clip)
{
    // From the control's creation on, as the mpv program's figure counts its start too.
    QElapsedTimer wall;
    wall.start();
    double cpu = selfCpu();
    QWidget window;
    window.resize(423, 270);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    MpvMediaPlayer player(&window);
    layout->addWidget(player.widget());
    window.show();
    QApplication::processEvents();

    Figures f;
    bool played = false;
    QEventLoop loop;
    player.OnStatusChange = [&] {
        if (player.playState() == MediaPlayer::Playing)
            played = true;
        if (played && player.playState() == MediaPlayer::Stopped)
            loop.quit();
    };
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    player.setURL(clip);
    loop.exec();
    f.cpu = selfCpu() - cpu;
    f.wall = wall.elapsed() / 1000.0;
    if (!played)
        std::fprintf(stderr, "bench: the control did not play the clip\n");
    return f;
}

Figures playInMpv(const QString& clip, const QStringList& extra)
{
    QByteArray path = clip.toLocal8Bit();
    std::vector<QByteArray> args = {
        "mpv",     "--no-config", "--really-quiet", "--geometry=423x270", "--force-window=yes",
        "--osc=no"};
    for (const QString& e : extra)
        args.push_back(e.toLocal8Bit());
    args.push_back(path);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer wall;
    wall.start();
    pid_t pid = fork();
    if (pid == 0) {
        execvp("mpv", argv.data());
        _exit(127);
    }
    Figures f;
    int status = 0;
    rusage r{};
    // mpv ends with status 2 when the audio device could not be opened (as under Xvfb), after
    // playing the video all the same.
    if (pid < 0 || wait4(pid, &status, 0, &r) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 2)
        std::fprintf(stderr, "bench: mpv failed\n");
    f.cpu = cpuOf(r);
    f.wall = wall.elapsed() / 1000.0;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStringList mpvOptions = app.arguments().mid(1);

    QTemporaryDir dir;
    QString clip = dir.filePath("clip.wmv");
    if (!makeClip(clip)) {
        std::fprintf(stderr, "bench: ffmpeg could not make the clip\n");
        return 1;
    }
    Figures ours = playInControl(clip);
    Figures mpv = playInMpv(clip, mpvOptions);
    std::printf("clip: 10 s, 640x360, wmv2; window 423x270\n");
    std::printf("MpvMediaPlayer: cpu %.2f s, wall %.2f s\n", ours.cpu, ours.wall);
    std::printf("mpv %s: cpu %.2f s, wall %.2f s\n", qPrintable(mpvOptions.join(' ')), mpv.cpu,
                mpv.wall);
    std::printf("ratio: %.2f (target at most 1.5)\n", mpv.cpu > 0 ? ours.cpu / mpv.cpu : 0.0);
    return 0;
}
