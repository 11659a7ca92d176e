#pragma once
#include "media_type.h"
#include "open_dialog.h"
#include "player_controls.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class ImageButton;
class PlayerSession;
class ImagePanel;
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
// the status row. Components are public: the other two windows and the tests reach them through
// the global fplay. The viewing's state is the session's, which all three windows share.
class Tfplay : public QWidget
{
    Q_OBJECT
public:
    // Builds the window, runs FormCreate and shows it, as a form that is visible when created; the
    // showing runs FormShow. The session outlives the window.
    Tfplay(PlayerSession& session, const PlayerControls& controls);
    ~Tfplay() override;

    // Handlers.
    void FormCreate();
    void FormClick();
    // The start sequence: parameter fetch, portal home, contact and notice texts, setup.ini, the
    // owed stop report, the advertisement and the update decision.
    void FormShow();
    // Menu command "在线升级".
    void N11Click();
    void playClick();
    void pauseClick();
    void suiImageButton1Click();
    void suiImageButton2Click();
    void soundClick();
    void nosoundClick();
    // Menu command "打开文件".
    void N9Click();
    void Timer1Timer();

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
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void QX1Click();
    void N6Click();
    // A request to close the window: it asks whether to end the program and never closes.
    void FormCloseQuery(bool& CanClose);

    // The value of name in an answer page of the service (answer_page.h).
    std::string getValue(const std::string& page, const std::string& name) const;
    // The media type code of a file name or address (media_type.h).
    std::string getMovieType(const std::string& name) const;

    // Viewing reports and the play-time limit.
    // The value of name in a portal address (query_value.h).
    std::string Reqeust(const std::string& address, const std::string& name) const;
    // Every change of mp's status text: the play and pause buttons, the advertisement, and the
    // start and stop reports of a paid item.
    void mpStatusChange();
    // Every second: the window's region, the progress knob, the paid seconds and their limit.
    void Timer2Timer();

    // Starts the updater from the program's folder and asks the application to end.
    void startUpdater();

    // What the portal window asks of the player.
    // Plays a descrambled programme address of the portal by its media type.
    void playProgramme(const std::string& media);
    // The viewing ends for a new login: a new start report is due and playback stops.
    void stopViewing();

    // The viewing session that the three windows share.
    PlayerSession& session() const { return session_; }

    // The application-wide message hook that FormCreate installs: presses over the video and the
    // advertisement open the context menu (right) or show and hide the portal window (left), a
    // right press in the portal's browser opens the context menu. True marks a press handled.
    bool AppMessage(QWidget* target, QMouseEvent* event);

    // Components, in the order of the window's design.
    std::unique_ptr<SkinTheme> suiFileTheme1;
    SkinnedFrame* suiForm1 = nullptr;
    ImagePanel* Image3 = nullptr;

    QWidget* Panel1 = nullptr;
    QWidget* Panel5 = nullptr;
    ImagePanel* Image1 = nullptr;
    ImagePanel* suiImagePanel2 = nullptr;
    QWidget* Panel3 = nullptr;
    ImagePanel* Image2 = nullptr;
    ImagePanel* suiImagePanel3 = nullptr;
    QWidget* Panel6 = nullptr;
    ImagePanel* Image6 = nullptr;
    ImagePanel* Image7 = nullptr;
    ImagePanel* suiImagePanel1 = nullptr;
    QLabel* msg = nullptr;
    QWidget* Panel7 = nullptr;
    QWidget* thread_top = nullptr;
    QWidget* thread_button = nullptr;
    QWidget* thread_left = nullptr;
    QWidget* thread_right = nullptr;
    std::unique_ptr<MediaPlayer> mp;
    QWidget* ads = nullptr;
    std::unique_ptr<WebBrowser> wb1;

    QWidget* Panel2 = nullptr;
    QWidget* Panel8 = nullptr;
    QWidget* Panel9 = nullptr;
    ImagePanel* Image9 = nullptr;
    ImageButton* play = nullptr;
    ImageButton* pause = nullptr;
    ImageButton* suiImageButton1 = nullptr;
    ImageButton* suiImageButton2 = nullptr;
    ImageButton* suiImageButton3 = nullptr;
    ImagePanel* playtract = nullptr;
    QWidget* hasplay = nullptr;
    ImageButton* playMovie = nullptr;
    ImagePanel* suiImagePanel4 = nullptr;
    ImageButton* nosound = nullptr;
    ImageButton* sound = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    ImagePanel* soundBar = nullptr;
    QWidget* hasSound = nullptr;
    ImageButton* soundbutton = nullptr;
    ImagePanel* controle1 = nullptr;
    ImagePanel* controle2 = nullptr;
    ImagePanel* controle3 = nullptr;
    ImagePanel* controle4 = nullptr;

    OpenDialog dg;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    SkinPopupMenu* Pmenu = nullptr;
    QAction* N9 = nullptr;
    QAction* N8 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N12 = nullptr;
    QAction* QX1 = nullptr;
    QAction* N11 = nullptr;
    QAction* N10 = nullptr;
    QAction* N6 = nullptr;

    // Fields of the window itself; the viewing's fields are the session's.
    bool dragging = false;     // a drag of the progress knob or of the volume knob is under way
    bool paramsLoaded = false; // no parameter fetch has failed since creation or the last click
    bool dockPortal = false;   // the portal window follows this window's moves

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Window behaviour.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The clicks of the played part and of the filled part, which are plain panels.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createComponents(const PlayerControls& controls);
    void createControlBar();
    void createMenu();
    void installMessageHook();
    void bindHandlers();
    // The knobs and the window behaviour.
    void bindKnobAndWindowHandlers();
    std::int32_t cursorX() const;
    void progressMove();
    void seek();
    void volumeMove();
    void setTopMost(bool on);
    QPoint dockedPortalPlace() const;
    bool overVideo(QWidget* target, QMouseEvent* event) const;
    // Viewing reports: the status-change event and Timer2.
    void bindViewingHandlers();
    // Steps of the start sequence.
    void sendPortalHome();
    void readSetup();

    PlayerSession& session_;
    bool clickPressed_ = false;
    QWidget* pressedPart_ = nullptr;
    bool startSequenceRunning_ = false;
};

// The player window; set when its construction begins.
extern Tfplay* fplay;
