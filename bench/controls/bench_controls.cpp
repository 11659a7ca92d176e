// CPU cost of playing a video in MpvMediaPlayer against the mpv program, on the same X display,
// for the same clip in a window of the same size: an H.264 1280x720 clip (MPEG-4 part 2 where
// ffmpeg has no libx264) with sound, made here by ffmpeg, in a 423x270 window (the player's video
// area). Every round runs the control, `mpv --vo=x11` and `mpv --vo=x11 --load-scripts=no`, each
// in a process of its own from its start to its end, in an order that changes round by round, and
// counts the user and system time of that process and everything it waited for. It prints each
// round, then for each anchor the median of the per-round ratios with the least and greatest.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_controls [seconds [rounds]]
//
// The defaults are a 20-second clip and 5 rounds.
#include "controls/mpv_media_player.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int windowWidth = 423;
const int windowHeight = 270;

double seconds(const timeval& t)
{
    return t.tv_sec + t.tv_usec / 1e6;
}

bool hasEncoder(const QString& name)
{
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-encoders"});
    if (!p.waitForFinished(30000))
        return false;
    return QString::fromLocal8Bit(p.readAllStandardOutput())
        .contains(QRegularExpression("\\s" + name + "\\s"));
}

// Returns the codec's name, or an empty string when ffmpeg failed.
QString makeClip(const QString& path, int length)
{
    const bool h264 = hasEncoder("libx264");
    QStringList args = {"-hide_banner",
                        "-loglevel",
                        "error",
                        "-nostdin",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        QString("testsrc2=duration=%1:size=1280x720:rate=25").arg(length),
                        "-f",
                        "lavfi",
                        "-i",
                        QString("sine=frequency=440:duration=%1").arg(length),
                        "-pix_fmt",
                        "yuv420p"};
    if (h264)
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "medium"
             << "-b:v"
             << "2M";
    else
        args << "-c:v"
             << "mpeg4"
             << "-b:v"
             << "4M";
    args << "-c:a"
         << "aac"
         << "-b:a"
         << "128k" << path;
    QProcess p;
    p.start("ffmpeg", args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    return h264 ? "H.264 (libx264)" : "MPEG-4 part 2";
}

// The control's side, in a process of its own: plays the clip to its end in a window of the
// benchmark's size. Exit code 0 when it played.
int playInControl(int argc, char** argv, const QString& clip)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QWidget window;
    window.resize(windowWidth, windowHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    MpvMediaPlayer player(&window);
    layout->addWidget(player.widget());
    window.show();

    bool played = false;
    player.OnStatusChange = [&] {
        if (player.playState() == MediaPlayer::Playing)
            played = true;
        if (played && player.playState() == MediaPlayer::Stopped)
            app.quit();
    };
    QTimer::singleShot(600000, &app, &QApplication::quit);
    player.setURL(clip);
    app.exec();
    if (!played)
        std::fprintf(stderr, "bench: the control did not play the clip\n");
    return played ? 0 : 1;
}

struct Run
{
    double cpu = 0;
    double wall = 0;
    bool ok = false;
};

// Runs a program to its end; its CPU time includes that of every process it waited for.
Run runProcess(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage r{};
    if (pid < 0 || wait4(pid, &status, 0, &r) < 0)
        return run;
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.cpu = seconds(r.ru_utime) + seconds(r.ru_stime);
    run.wall = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    // mpv ends with status 2 when no audio device would open (as under Xvfb), after playing the
    // video all the same.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 2;
    return run;
}

std::vector<std::string> mpvCommand(const QString& clip, bool scripts)
{
    std::vector<std::string> args = {"mpv", "--no-config", "--really-quiet", "--vo=x11",
                                     "--geometry=" + std::to_string(windowWidth) + "x" +
                                         std::to_string(windowHeight)};
    if (!scripts)
        args.push_back("--load-scripts=no");
    args.push_back(clip.toStdString());
    return args;
}

std::string loadAverage()
{
    QFile f("/proc/loadavg");
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readLine().trimmed().toStdString();
}

struct Spread
{
    double median, least, greatest;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--control") {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        return playInControl(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    const int length = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    const QString codec = makeClip(clip, length);
    if (codec.isEmpty()) {
        std::fprintf(stderr, "bench: ffmpeg could not make the clip\n");
        return 1;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "bench: cannot find its own program\n");
        return 1;
    }
    self[n] = 0;

    struct Contender
    {
        const char* name;
        std::vector<std::string> command;
        std::vector<double> cpu;
    };
    std::vector<Contender> contenders = {
        {"MpvMediaPlayer", {self, "--control", clip.toStdString()}, {}},
        {"mpv --vo=x11", mpvCommand(clip, true), {}},
        {"mpv --vo=x11 --load-scripts=no", mpvCommand(clip, false), {}},
    };
    std::printf("clip: %d s, 1280x720, 25 fps, %s with AAC sound; window %dx%d\n", length,
                qPrintable(codec), windowWidth, windowHeight);
    std::printf("load average before: %s\n", loadAverage().c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            // Each contender goes first, second and third in turn.
            Contender& c = contenders[(i + round) % contenders.size()];
            Run run = runProcess(c.command);
            if (!run.ok) {
                std::fprintf(stderr, "\nbench: %s failed\n", c.name);
                return 1;
            }
            c.cpu.push_back(run.cpu);
            std::printf("  %s %.2f s cpu (%.1f s wall);", c.name, run.cpu, run.wall);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    Spread own = spreadOf(contenders[0].cpu);
    std::printf("MpvMediaPlayer: median %.3f cpu-s per s of video\n", own.median / length);
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r)
            ratios.push_back(contenders[0].cpu[r] / contenders[i].cpu[r]);
        Spread s = spreadOf(ratios);
        Spread anchor = spreadOf(contenders[i].cpu);
        std::printf("against %s (median %.3f cpu-s per s): ratio median %.3f (least %.3f, "
                    "greatest %.3f), %d rounds\n",
                    contenders[i].name, anchor.median / length, s.median, s.least, s.greatest,
                    rounds);
    }
    return 0;
}
