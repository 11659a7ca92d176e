#include "pending_messages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <glib.h>

namespace {

// The longest a source that only a poll can see (a watched socket) waits to be handled.
constexpr qint64 PollIntervalMs = 10;

} // namespace

PendingMessages::PendingMessages()
{
    // Qt's GLib dispatcher runs the GUI thread's loop on GLib's default context. Its sources see
    // posted events and wake-ups through a counter, queued input and due timers from their
    // prepare step, without polling.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib") &&
        QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        context_ = g_main_context_default();
    sinceProcessed_.start();
}

bool PendingMessages::anythingWaits()
{
    auto* context = static_cast<GMainContext*>(context_);
    if (!context || sinceProcessed_.elapsed() >= PollIntervalMs)
        return true;
    // Acquiring is recursive for the thread that runs the loop, which we are inside of.
    if (!g_main_context_acquire(context))
        return true;
    // A source found ready stays marked so; the processing that follows dispatches it.
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    g_main_context_release(context);
    return ready;
}

void PendingMessages::handle()
{
    if (!anythingWaits())
        return;
    QCoreApplication::processEvents();
    sinceProcessed_.restart();
}
