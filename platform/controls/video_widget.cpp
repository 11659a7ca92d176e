#include "controls/video_widget.h"

#include "controls/mpv_library.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstdint>

VideoWidget::VideoWidget(QWidget* parent, Output output) : QWidget(parent), output_(output)
{
    // Every pixel is painted here, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Qt makes the widgets on the way up native as well. A widget laid over the video must be
    // made a native window by its owner to stay above it in the X stacking order.
    if (output_ == Output::NativeWindow)
        setAttribute(Qt::WA_NativeWindow);
}

void VideoWidget::setRenderContext(mpv_render_context* context)
{
    context_ = context;
    clearFrame();
}

void VideoWidget::clearFrame()
{
    hasFrame_ = false;
    update();
}

void VideoWidget::renderFrame()
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const int stride = (w * 4 + 63) & ~63;
    if (frame_.width() != w || frame_.height() != h) {
        buffer_.assign(static_cast<std::size_t>(stride) * h + 64, 0);
        auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
        auto* aligned = buffer_.data() + ((64 - base % 64) % 64);
        frame_ = QImage(aligned, w, h, stride, QImage::Format_RGB32);
    }
    int size[2] = {w, h};
    size_t pitch = static_cast<size_t>(stride);
    // QImage::Format_RGB32 is B, G, R, X in memory on little-endian machines.
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},     {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &pitch}, {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    hasFrame_ = mpvLibrary().renderContextRender(context_, params) >= 0;
}

void VideoWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (output_ == Output::Memory && context_) {
        uint64_t flags = mpvLibrary().renderContextUpdate(context_);
        bool resized = frame_.width() != width() || frame_.height() != height();
        if ((flags & MPV_RENDER_UPDATE_FRAME) || resized)
            renderFrame();
    }
    if (hasFrame_)
        painter.drawImage(event->rect(), frame_, event->rect());
    else
        painter.fillRect(event->rect(), Qt::black);
}

void VideoWidget::mousePressEvent(QMouseEvent* event)
{
    // The video takes the presses over it, as a player's video window does: they are not passed
    // on to the windows around the control.
    event->accept();
}

// The meta-object code in this file's own object, not in the one the library's other classes
// share: a program that uses the media player alone links none of the browser.
#include "moc_video_widget.cpp"
