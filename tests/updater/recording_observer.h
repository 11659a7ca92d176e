#pragma once
// A download observer that records what a download shows and aborts when a test tells it to.
#include "download_observer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class RecordingObserver final : public DownloadObserver
{
public:
    void downloadStarts() override
    {
        ++starts;
        abortRequested = false;
    }
    bool aborted() override { return abortRequested; }
    void progress(std::int32_t partSize, std::int32_t recvSize) override
    {
        progressValues.emplace_back(partSize, recvSize);
        if (onProgress)
            onProgress();
    }
    void waiting() override
    {
        ++waits;
        if (onWaiting)
            onWaiting();
    }
    void progressEnds() override { ++ends; }
    void log(const QString& entry) override { entries.push_back(entry); }

    // The entries as the wizard's log shows them: each one followed by an empty line.
    QString logText() const
    {
        QString text;
        for (const QString& entry : entries)
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + entry + QLatin1Char('\n');
        return text;
    }

    int starts = 0;
    // How often the header lines were slow in coming.
    int waits = 0;
    int ends = 0;
    // (partSize, recvSize) after each block, in order.
    std::vector<std::pair<std::int32_t, std::int32_t>> progressValues;
    std::vector<QString> entries;
    // What aborted() answers; a new download clears it.
    bool abortRequested = false;
    // Runs after each progress report, as the user's input would in the wizard.
    std::function<void()> onProgress;
    // Runs while the header lines are waited for, as the user's input would in the wizard.
    std::function<void()> onWaiting;
};
