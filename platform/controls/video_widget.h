#pragma once
#include <QImage>
#include <QWidget>
#include <vector>

struct mpv_render_context;

// The video area of the media-player control, stretched over the whole widget.
//
// On an X display it is a native window of its own that libmpv's video output draws into
// directly, as the plain mpv program draws into its own window: the GPU where there is one, no
// copy of each frame through Qt. The widget itself only paints black, which shows while no
// video is open. Where there is no native window to give (Qt's offscreen platform), libmpv's
// software renderer draws each frame into memory and the widget paints that image.
class VideoWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Output { NativeWindow, Memory };

    VideoWidget(QWidget* parent, Output output);

    // The renderer to draw from with Output::Memory; nullptr leaves the widget black. Not owned.
    void setRenderContext(mpv_render_context* context);
    // Forgets the last frame, as after the end of a media.
    void clearFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void renderFrame();

    const Output output_;
    mpv_render_context* context_ = nullptr;
    // The frame buffer: libmpv wants its lines 64-byte aligned for its fast paths.
    std::vector<uchar> buffer_;
    QImage frame_;
    bool hasFrame_ = false;
};
