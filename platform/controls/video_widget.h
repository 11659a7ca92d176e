#pragma once
#include <QImage>
#include <QWidget>
#include <vector>

struct mpv_render_context;

// Draws libmpv's video, stretched over the whole widget, with libmpv's software renderer: it
// needs no OpenGL, so it works on every X server and on the offscreen platform alike.
class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWidget(QWidget* parent);

    // The renderer to draw from; nullptr leaves the widget black. Not owned.
    void setRenderContext(mpv_render_context* context);
    // Forgets the last frame, as after the end of a media.
    void clearFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void renderFrame();

    mpv_render_context* context_ = nullptr;
    // The frame buffer: libmpv wants its lines 64-byte aligned for its fast paths.
    std::vector<uchar> buffer_;
    QImage frame_;
    bool hasFrame_ = false;
};
