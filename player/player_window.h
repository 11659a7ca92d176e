#pragma once
#include "open_dialog.h"
#include "player_controls.h"
#include "skin/click_panel.h"
#include "skin/click_tracker.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class ImageButton;
class ImagePanel;
class PlayerLinks;
class PlayerSession;
class QAction;
class QLabel;
class QMouseEvent;
class QShowEvent;
class QCloseEvent;
class QMoveEvent;
class QResizeEvent;
class QTimer;
class SkinnedFrame;
class SkinPopupMenu;
class SkinTheme;

// The player window: the video area with the media-player control and the advertisement browser
// over it, the control bar with the playback buttons, the progress track and the volume area, and
// the status row. Its components are its own, each with its object name; what it asks of the
// other windows goes through its links, and the viewing's state is the session's, which all three
// windows share.
class Tfplay : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs FormCreate. The window is created to be shown at once, its
    // showing running FormShow; whoever builds it wires it to the other windows first. The
    // session and the links outlive the window.
    Tfplay(PlayerSession& session, const PlayerControls& controls, PlayerLinks& links);
    ~Tfplay() override;

    // Handlers.
    void FormCreate();
    void FormClick();
    // The start sequence: parameter fetch, portal home, contact and notice texts, setup.ini, the
    // owed stop report, the advertisement and the update decision.
    void FormShow();
    // N11, "在线升级": start the updater, unless our version is the one on offer.
    void N11Click();
    void playClick();
    void pauseClick();
    void suiImageButton1Click(); // the stop button: stops and closes the media
    void suiImageButton2Click(); // the "上一个" button: does nothing
    void soundClick();
    void nosoundClick();
    // N9, "打开文件": open a local file or page.
    void N9Click();
    void Timer1Timer(); // every second: the status row shows the control's status text

    // The progress and volume knobs. The handlers take the cursor's place from the system, as
    // the knobs' own mouse events do not tell where the cursor is on the screen.
    void playMovieMouseDown();
    void playMovieMouseMove();
    void playMovieMouseUp();
    void playtractClick();
    void soundbuttonMouseDown();
    void soundbuttonMouseMove();
    void soundbuttonMouseUp();
    void soundBarClick();
    void hasSoundClick();

    // Window behaviour and the context menu.
    void FormResize();
    // Every move of the window.
    void WMMove();
    void N1Click();  // N1, "最小化": minimise the program
    void N2Click();  // N2, "最大化/复原": maximise the window or restore it
    void N3Click();  // N3, "全屏": full screen while something plays
    void N4Click();  // N4, "总是最前": keep the window on top, or stop doing so
    void QX1Click(); // QX1, "关于QX": open the product's home page
    void N6Click();  // N6, "关闭": end the program without asking
    // A request to close the window: it asks whether to end the program and never closes.
    void FormCloseQuery(bool& CanClose);

    // Viewing reports and the play-time limit.
    // Every change of mp's status text: the play and pause buttons, the advertisement, and the
    // start and stop reports of a paid item.
    void mpStatusChange();
    // The viewing stopped: the play button, the stop report, the advertisement and the knob.
    void viewingEnded();
    // Shows ads over the video.
    void showAdvertisement();
    // Timer2, every second: the window's region, the progress knob, the paid seconds and their
    // limit.
    void Timer2Timer();

    // Starts the updater from the program's folder and asks the application to end.
    void startUpdater();

    // What the portal window asks of the player.
    // Plays a descrambled programme address of the portal by its media type; only addresses of
    // the network are loaded.
    void playProgramme(const std::string& media);
    // The viewing ends for a new login: a new start report is due and playback stops.
    void stopViewing();
    // Takes the window out of the minimised or maximised state.
    void bringBack();

    // The application-wide message hook that FormCreate has serve this window: presses over the
    // video and the advertisement open the context menu (right) or show and hide the portal window
    // (left), a right press in the portal's browser opens the context menu. True marks a press
    // handled.
    bool AppMessage(QWidget* target, QMouseEvent* event);

    // Fields of the window itself; the viewing's fields are the session's.
    bool dragging = false;     // a drag of the progress knob or of the volume knob is under way
    bool paramsLoaded = false; // no parameter fetch has failed since creation or the last click

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Window behaviour.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Components, in the order of the window's design.
    std::unique_ptr<SkinTheme> suiFileTheme1; // the skin file new.sui, when there is one
    SkinnedFrame* suiForm1 = nullptr; // the skinned frame: title bar, its buttons, round corner
    ImagePanel* Image3 = nullptr;     // an empty picture on the title bar

    QWidget* Panel1 = nullptr;            // the video row below the title bar
    QWidget* Panel5 = nullptr;            // the left border strip
    ImagePanel* Image1 = nullptr;         // the top of the left border strip
    ImagePanel* suiImagePanel2 = nullptr; // the stretched rest of the left border strip
    QWidget* Panel3 = nullptr;            // the right border strip
    ImagePanel* Image2 = nullptr;         // the top of the right border strip
    ImagePanel* suiImagePanel3 = nullptr; // the tiled rest of the right border strip
    QWidget* Panel6 = nullptr;            // the status row
    ImagePanel* Image6 = nullptr;         // the status row's left end
    ImagePanel* Image7 = nullptr;         // the status row's right end
    ImagePanel* suiImagePanel1 = nullptr; // the status row's tiled middle, holding msg
    QLabel* msg = nullptr;                // the status text
    QWidget* Panel7 = nullptr;            // the video area
    // The grey one-pixel frame lines around the video: top, bottom, left and right.
    QWidget* thread_top = nullptr;
    QWidget* thread_button = nullptr; // the bottom line
    QWidget* thread_left = nullptr;
    QWidget* thread_right = nullptr;
    std::unique_ptr<MediaPlayer> mp;
    QWidget* ads = nullptr; // the advertisement panel over the video: shown, it hides the video
    std::unique_ptr<WebBrowser> wb1; // the advertisement browser; also shows opened pages

    QWidget* Panel2 = nullptr;    // the control bar's holder at the bottom
    QWidget* Panel8 = nullptr;    // the control bar
    QWidget* Panel9 = nullptr;    // an empty filler below the bar
    ImagePanel* Image9 = nullptr; // the background behind the playback buttons
    ImageButton* play = nullptr;
    ImageButton* pause = nullptr;
    ImageButton* suiImageButton1 = nullptr; // "停止": stop
    ImageButton* suiImageButton2 = nullptr; // "上一个": previous, does nothing
    ImageButton* suiImageButton3 = nullptr; // "下一个": next, has no handler
    ImagePanel* playtract = nullptr;
    ClickPanel* hasplay = nullptr; // the played part of the track
    ImageButton* playMovie = nullptr;
    ImagePanel* suiImagePanel4 = nullptr; // the volume area
    ImageButton* nosound = nullptr;
    ImageButton* sound = nullptr;
    QLabel* Label2 = nullptr; // the "-" left of the volume bar
    QLabel* Label1 = nullptr; // the "+" right of the volume bar
    ImagePanel* soundBar = nullptr;
    ClickPanel* hasSound = nullptr; // the filled part of the volume bar
    ImageButton* soundbutton = nullptr;
    // Hidden pictures, never shown.
    ImagePanel* controle1 = nullptr;
    ImagePanel* controle2 = nullptr;
    ImagePanel* controle3 = nullptr;
    ImagePanel* controle4 = nullptr;

    OpenDialog dg;            // the open-file dialog of the play button and of N9
    QTimer* Timer1 = nullptr; // every second: the status text
    QTimer* Timer2 = nullptr; // every second: shape, progress knob, paid seconds and limit

    SkinPopupMenu* Pmenu = nullptr; // the context menu over the video and the portal
    QAction* N9 = nullptr;          // "打开文件": open a file
    QAction* N8 = nullptr;          // separator
    QAction* N1 = nullptr;          // "最小化": minimise
    QAction* N2 = nullptr;          // "最大化/复原": maximise or restore
    QAction* N3 = nullptr;          // "全屏": full screen
    QAction* N4 = nullptr;          // "总是最前": keep the window on top; checked while it is
    QAction* N12 = nullptr;         // separator
    QAction* QX1 = nullptr;         // "关于QX": the product's home page
    QAction* N11 = nullptr;         // "在线升级": the online update
    QAction* N10 = nullptr;         // separator
    QAction* N6 = nullptr;          // "关闭": end the program

    void createComponents(const PlayerControls& controls);
    void createControlBar();
    void createMenu();
    // Binds every component's events to the handlers.
    void bindHandlers();
    std::int32_t cursorX() const;
    void progressMove();
    void seek();
    void volumeMove();
    void setTopMost(bool on);
    bool overVideo(QWidget* target, QMouseEvent* event) const;
    // A step of the start sequence.
    void readSetup();

    PlayerSession& session_;
    PlayerLinks& links_;
    ClickTracker click_;
    bool startSequenceRunning_ = false;
};
