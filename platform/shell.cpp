#include "shell.h"

#include "ascii_text.h"
#include "codepage.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

void realOpen(const std::string& target)
{
    if (startsWithWebScheme(target)) {
        QDesktopServices::openUrl(QUrl(fromCp936(target), QUrl::TolerantMode));
        return;
    }
    // A path is the file system's bytes (as AppPath gives them), not code page 936 text.
    QFileInfo info(QFile::decodeName(QByteArray::fromStdString(target)));
    if (!info.exists())
        return;
    if (info.isFile() && info.isExecutable()) {
        // The absolute path keeps QProcess from searching PATH for a bare name, and
        // startDetached execs the file itself: no shell ever sees the text.
        QProcess::startDetached(info.absoluteFilePath(), {});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

Shell::Opener& installedOpener()
{
    static Shell::Opener opener;
    return opener;
}

} // namespace

namespace Shell {

void open(const std::string& target)
{
    if (const auto& opener = installedOpener())
        opener(target);
    else
        realOpen(target);
}

void setOpener(Opener opener)
{
    installedOpener() = std::move(opener);
}

} // namespace Shell
