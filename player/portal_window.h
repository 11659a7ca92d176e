#pragma once
#include "player_controls.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class ClickLabel;
class ImageButton;
class ImagePanel;
class PlayerSession;
class QToolButton;
class SkinnedFrame;
class SkinTheme;

// The portal window: the service's web portal in an embedded browser beside the player window,
// with a bar of navigation buttons, the login, registration and help buttons and a bottom bar with
// the messenger contact and the phone number. It is the application's main window; a close request
// only hides it. It asks the shared session for the user and the portal's home, and tells it
// what the portal's addresses select.
class Tfselect : public QWidget
{
    Q_OBJECT
public:
    // The session outlives the window.
    Tfselect(PlayerSession& session, const PlayerControls& controls);
    ~Tfselect() override;

    // Handlers.
    void FormCreate();
    void FormResize();
    void FormPaint();
    void FormKeyUp();
    void FormCloseQuery(bool& CanClose);
    void suiImageButton1Click();
    void suiImageButton2Click();
    void suiImageButton3Click();
    void suiImageButton4Click();
    void suiImageButton5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void teleClick();
    // Every completed navigation of wb: programme links, interface and login addresses.
    void wbNavigateComplete2();

    // What the player window asks of the portal.
    // Sends the portal's browser to address (code page 936).
    void navigate(const std::string& address);
    // The service's contact texts: the messenger number as the contact button's hint and the
    // phone text as the phone label's caption; an empty text keeps what is shown.
    void showContact(const std::string& qqNo, const std::string& phoneText);

    // Components.
    std::unique_ptr<SkinTheme> suiFileTheme1;
    SkinnedFrame* suiForm1 = nullptr;
    QWidget* Panel6 = nullptr;
    ImageButton* suiImageButton1 = nullptr;
    ImageButton* suiImageButton2 = nullptr;
    ImageButton* suiImageButton3 = nullptr;
    ImageButton* suiImageButton4 = nullptr;
    ImageButton* suiImageButton5 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel4 = nullptr;
    ImagePanel* Image1 = nullptr;
    ImagePanel* suiImagePanel1 = nullptr;
    QWidget* Panel5 = nullptr;
    std::unique_ptr<WebBrowser> wb;
    QWidget* Panel3 = nullptr;
    ImagePanel* Image2 = nullptr;
    ImagePanel* suiImagePanel2 = nullptr;
    ImagePanel* controle3 = nullptr;
    QWidget* Panel1 = nullptr;
    ImagePanel* Image5 = nullptr;
    ImagePanel* Image3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    ClickLabel* tele = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents(const PlayerControls& controls);
    void bindEvents();
    void applyRegion();
    void playProgrammeLink(const std::string& scrambled);

    // The top address that the handler's own refresh reloads, while that reload is under way.
    std::optional<QString> refreshing_;

    PlayerSession& session_;
};

// The portal window; set when its construction begins.
extern Tfselect* fselect;
