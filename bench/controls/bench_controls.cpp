// CPU cost of playing a video in MpvMediaPlayer against the mpv program, on the same X display,
// for the same clip in a window of the same size: an H.264 clip (MPEG-4 part 2 where ffmpeg has
// no libx264) at 25 frames a second with sound, made here by ffmpeg, in a 423x270 window (the
// player's video area). Every round runs the control, `mpv --vo=x11` and
// `mpv --vo=x11 --load-scripts=no`, each in a process of its own from its start to its end, in an
// order that changes round by round.
//
// The main figure is CPU-seconds per second of video while playing: the benchmark asks each
// process for its playback position every 50 ms (mpv through its IPC socket, the control's
// process through a pipe, both answering from libmpv's time-pos) and reads the user and system
// time of the process and its descendants from /proc when playback passes 10% of the clip and
// again when it passes 90%, dividing by the video played between the two readings. The second
// figure is the whole run: the time of the process and everything it waited for, from its start
// to its end, over the clip's length. For each anchor it prints the median of the per-round
// ratios with the least and greatest.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_controls [seconds [rounds [height]]]
//
// The defaults are a 20-second clip, 5 rounds and a 720-line (1280x720) picture; 1080 makes
// a 1920x1080 one.
#include "controls/mpv_media_player.h"
#include "gui/application.h"
#include "gui/x_errors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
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
QString makeClip(const QString& path, int length, int width, int height)
{
    const bool h264 = hasEncoder("libx264");
    QStringList args = {
        "-hide_banner",
        "-loglevel",
        "error",
        "-nostdin",
        "-y",
        "-f",
        "lavfi",
        "-i",
        QString("testsrc2=duration=%1:size=%2x%3:rate=25").arg(length).arg(width).arg(height),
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
             << "-b:v" << QString("%1k").arg(height >= 1080 ? 4000 : 2000);
    else
        args << "-c:v"
             << "mpeg4"
             << "-b:v" << QString("%1k").arg(height >= 1080 ? 8000 : 4000);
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
// benchmark's size. Every line read from its standard input is answered on its standard output
// with the playback position in seconds, -1 while not playing. Exit code 0 when it played.
int playInControl(int argc, char** argv, const QString& clip)
{
    // As the program's own application object does.
    startNoSessionBus();
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        installXErrorHandler();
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
    QSocketNotifier questions(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&questions, &QSocketNotifier::activated, [&] {
        char buffer[256];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            questions.setEnabled(false);
            return;
        }
        double position =
            player.playState() == MediaPlayer::Playing ? player.currentPosition() : -1;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\n')
                std::printf("%.3f\n", position);
        std::fflush(stdout);
    });
    QTimer::singleShot(600000, &app, &QApplication::quit);
    player.setURL(clip);
    app.exec();
    if (!played)
        std::fprintf(stderr, "bench: the control did not play the clip\n");
    return played ? 0 : 1;
}

// Qt WebEngine's library, linked into the controls' library, has a close() of its own that
// would take the place of the C library's and keep that library, and its start-up, in this
// program; close_range() of one descriptor does the same without it.
void closeDescriptor(int fd)
{
    close_range(static_cast<unsigned>(fd), static_cast<unsigned>(fd), 0);
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// User and system time of a process and all its descendants now, from /proc; -1 when the
// process is gone.
double treeCpu(pid_t root)
{
    struct Entry
    {
        pid_t ppid;
        double cpu;
    };
    std::map<pid_t, Entry> processes;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        pid_t pid = name.toInt(&number);
        if (!number)
            continue;
        QFile f("/proc/" + name + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray stat = f.readAll();
        // The fields after the command name, which is in parentheses and may hold spaces:
        // state, ppid, ... utime is the 12th of them, stime the 13th.
        QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        processes[pid] = {static_cast<pid_t>(fields[1].toInt()),
                          (fields[11].toDouble() + fields[12].toDouble()) / tick};
    }
    if (!processes.count(root))
        return -1;
    double total = 0;
    std::vector<pid_t> pending = {root};
    while (!pending.empty()) {
        pid_t pid = pending.back();
        pending.pop_back();
        total += processes[pid].cpu;
        for (const auto& [child, entry] : processes)
            if (entry.ppid == pid)
                pending.push_back(child);
    }
    return total;
}

// Reads one line from a descriptor within the deadline; false when none came.
bool readLine(int fd, std::string& pending, std::string& line, double deadline)
{
    for (;;) {
        if (auto end = pending.find('\n'); end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        int left = static_cast<int>((deadline - now()) * 1000);
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// Asks a running contender for its playback position: -1 while it is not playing or does not
// answer.
class PositionChannel
{
public:
    virtual ~PositionChannel() = default;
    virtual double position() = 0;
};

// The control's process, over its standard input and output.
class PipeChannel : public PositionChannel
{
public:
    PipeChannel(int toChild, int fromChild) : to_(toChild), from_(fromChild) {}
    ~PipeChannel() override
    {
        closeDescriptor(to_);
        closeDescriptor(from_);
    }
    double position() override
    {
        if (write(to_, "\n", 1) != 1)
            return -1;
        std::string line;
        if (!readLine(from_, pending_, line, now() + 1))
            return -1;
        return std::atof(line.c_str());
    }

private:
    int to_, from_;
    std::string pending_;
};

// The mpv program, over its JSON IPC socket.
class MpvChannel : public PositionChannel
{
public:
    explicit MpvChannel(std::string path) : path_(std::move(path)) {}
    ~MpvChannel() override
    {
        if (fd_ >= 0)
            closeDescriptor(fd_);
    }
    double position() override
    {
        if (fd_ < 0 && !connectSocket())
            return -1;
        const char request[] = "{\"command\":[\"get_property\",\"time-pos\"],\"request_id\":1}\n";
        if (write(fd_, request, sizeof request - 1) != sizeof request - 1)
            return -1;
        const double deadline = now() + 1;
        std::string line;
        // Events come on the same socket; the answer is the line with the request's id.
        while (readLine(fd_, pending_, line, deadline)) {
            QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (!answer.contains("request_id"))
                continue;
            if (answer.value("error").toString() != "success")
                return -1;
            return answer.value("data").toDouble(-1);
        }
        return -1;
    }

private:
    bool connectSocket()
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
            if (fd >= 0)
                closeDescriptor(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    std::string path_;
    int fd_ = -1;
    std::string pending_;
};

struct Run
{
    double cpu = 0;  // the whole run
    double wall = 0; // the whole run
    double spanCpu = 0;
    double spanVideo = 0; // seconds of video played between the two readings
    double spanWall = 0;
    bool ok = false;
};

struct Contender
{
    const char* name;
    std::vector<std::string> command;
    std::string ipcSocket; // empty: the control's own process, asked through a pipe
    std::vector<double> rate;
    std::vector<double> whole;
};

// Runs a contender to its end, reading its CPU time when playback passes `from` and `to`
// seconds of video; its whole-run CPU time includes that of every process it waited for.
Run runProcess(Contender& c, double from, double to)
{
    std::vector<char*> argv;
    for (auto& a : c.command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    const bool piped = c.ipcSocket.empty();
    if (piped && (pipe2(toChild, O_CLOEXEC) < 0 || pipe2(fromChild, O_CLOEXEC) < 0))
        return {};
    const double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        if (piped) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::unique_ptr<PositionChannel> channel;
    if (piped) {
        closeDescriptor(toChild[0]);
        closeDescriptor(fromChild[1]);
        channel = std::make_unique<PipeChannel>(toChild[1], fromChild[0]);
    } else {
        channel = std::make_unique<MpvChannel>(c.ipcSocket);
    }
    Run run;
    if (pid < 0)
        return run;
    int status = 0;
    rusage r{};
    double firstCpu = -1, firstPosition = 0, firstTime = 0;
    bool spanned = false;
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &r);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        if (!spanned) {
            double position = channel->position();
            if (position >= from && firstCpu < 0) {
                firstCpu = treeCpu(pid);
                firstPosition = position;
                firstTime = now();
            } else if (position >= to && firstCpu >= 0) {
                double cpu = treeCpu(pid);
                run.spanCpu = cpu - firstCpu;
                run.spanVideo = position - firstPosition;
                run.spanWall = now() - firstTime;
                spanned = cpu >= 0;
                channel.reset();
            }
        }
        usleep(50000);
    }
    run.cpu = seconds(r.ru_utime) + seconds(r.ru_stime);
    run.wall = now() - start;
    // mpv ends with status 2 when no audio device would open (as under Xvfb), after playing the
    // video all the same.
    run.ok = spanned && run.spanVideo > 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 2;
    return run;
}

std::vector<std::string> mpvCommand(const QString& clip, bool scripts, const std::string& ipc)
{
    std::vector<std::string> args = {"mpv",
                                     "--no-config",
                                     "--really-quiet",
                                     "--vo=x11",
                                     "--geometry=" + std::to_string(windowWidth) + "x" +
                                         std::to_string(windowHeight),
                                     "--input-ipc-server=" + ipc};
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
    const int length = argc > 1 ? std::max(4, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int height = argc > 3 ? std::clamp(std::atoi(argv[3]), 144, 2160) & ~1 : 720;
    const int width = (height * 16 / 9 + 1) & ~1;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench: needs an X display (run it under xvfb-run)\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    const QString codec = makeClip(clip, length, width, height);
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
    const std::string ipc = dir.filePath("mpv.socket").toStdString();
    // The span measured: from a tenth of the clip to nine tenths, past the start-up and short
    // of the end.
    const double from = length * 0.1, to = length * 0.9;

    std::vector<Contender> contenders = {
        {"MpvMediaPlayer", {self, "--control", clip.toStdString()}, {}, {}, {}},
        {"mpv --vo=x11", mpvCommand(clip, true, ipc), ipc, {}, {}},
        {"mpv --vo=x11 --load-scripts=no", mpvCommand(clip, false, ipc), ipc, {}, {}},
    };
    std::printf("clip: %d s, %dx%d, 25 fps, %s with AAC sound; window %dx%d; measured while "
                "playing from %.1f s to %.1f s of the clip\n",
                length, width, height, qPrintable(codec), windowWidth, windowHeight, from, to);
    std::printf("load average before: %s\n", loadAverage().c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:\n", round + 1);
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            // Each contender goes first, second and third in turn.
            Contender& c = contenders[(i + round) % contenders.size()];
            Run run = runProcess(c, from, to);
            if (!run.ok) {
                std::fprintf(stderr, "bench: %s failed\n", c.name);
                return 1;
            }
            c.rate.push_back(run.spanCpu / run.spanVideo);
            c.whole.push_back(run.cpu / length);
            std::printf("  %-32s playing %.3f cpu-s per s (%.2f s cpu over %.2f s of video in "
                        "%.2f s); whole run %.2f s cpu in %.2f s\n",
                        c.name, c.rate.back(), run.spanCpu, run.spanVideo, run.spanWall, run.cpu,
                        run.wall);
            std::fflush(stdout);
        }
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    for (auto [label, figures] : {std::pair{"while playing", &Contender::rate},
                                  std::pair{"whole run", &Contender::whole}}) {
        Spread own = spreadOf(contenders[0].*figures);
        std::printf("%s: MpvMediaPlayer median %.3f cpu-s per s of video\n", label, own.median);
        for (std::size_t i = 1; i < contenders.size(); ++i) {
            std::vector<double> ratios;
            for (int r = 0; r < rounds; ++r)
                ratios.push_back((contenders[0].*figures)[r] / (contenders[i].*figures)[r]);
            Spread s = spreadOf(ratios);
            Spread anchor = spreadOf(contenders[i].*figures);
            std::printf("  against %s (median %.3f): ratio median %.3f (least %.3f, greatest "
                        "%.3f), %d rounds\n",
                        contenders[i].name, anchor.median, s.median, s.least, s.greatest, rounds);
        }
    }
    return 0;
}
