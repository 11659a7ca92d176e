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
class PortalLinks;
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
    // The session and the links to the other windows outlive the window.
    Tfselect(PlayerSession& session, const PlayerControls& controls, PortalLinks& links);
    ~Tfselect() override;

    // Handlers.
    void FormCreate();
    void FormResize();
    void FormPaint();
    void FormKeyUp();
    void FormCloseQuery(bool& CanClose);
    void suiImageButton1Click(); // home: the portal's home with the user's id
    void suiImageButton2Click(); // back
    void suiImageButton3Click(); // forward
    void suiImageButton4Click(); // refresh
    void suiImageButton5Click(); // stop loading
    void SpeedButton1Click();    // "登录" the login page, after a login "包月" the account page
    void SpeedButton2Click();    // "注册" registration, after a login "管理" the user's details
    void SpeedButton3Click();    // "帮助": the help page
    void SpeedButton4Click();    // the messenger contact link
    void teleClick();            // the phone label: the messenger contact link too
    // Every completed navigation of wb: programme links, interface and login addresses.
    void wbNavigateComplete2();

    // What the player window asks of the portal.
    // Sends the portal's browser to address (code page 936), escaped as browserAddress does.
    void navigate(const std::string& address);
    // The service's contact texts: the messenger number as the contact button's hint and the
    // phone text as the phone label's caption; an empty text keeps what is shown.
    void showContact(const std::string& qqNo, const std::string& phoneText);
    // Whether target is one of the widgets inside the browser that take its presses, not the
    // browser's own frame.
    bool browserHolds(const QWidget* target) const;

    // Components.
    std::unique_ptr<SkinTheme> suiFileTheme1; // the skin file list.sui, when there is one
    SkinnedFrame* suiForm1 = nullptr;         // the skinned frame; its caption greets the user
    QWidget* Panel6 = nullptr;                // the bar of navigation buttons
    ImageButton* suiImageButton1 = nullptr;   // "主页": home
    ImageButton* suiImageButton2 = nullptr;   // "回退": back
    ImageButton* suiImageButton3 = nullptr;   // "前进": forward
    ImageButton* suiImageButton4 = nullptr;   // "刷新": refresh
    ImageButton* suiImageButton5 = nullptr;   // "停止": stop loading
    QToolButton* SpeedButton1 = nullptr;      // "登录", after a login "包月"
    QToolButton* SpeedButton2 = nullptr;      // "注册", after a login "管理"
    QToolButton* SpeedButton3 = nullptr;      // "帮助"
    QWidget* Panel2 = nullptr;                // the browser between its border strips
    QWidget* Panel4 = nullptr;                // the left border strip
    ImagePanel* Image1 = nullptr;             // the top of the left border strip
    ImagePanel* suiImagePanel1 = nullptr;     // the rest of the left border strip
    QWidget* Panel5 = nullptr;                // the browser's place
    std::unique_ptr<WebBrowser> wb;           // the portal browser
    QWidget* Panel3 = nullptr;                // the right border strip
    ImagePanel* Image2 = nullptr;             // the top of the right border strip
    ImagePanel* suiImagePanel2 = nullptr;     // the rest of the right border strip
    ImagePanel* controle3 = nullptr;          // a hidden picture, never shown
    QWidget* Panel1 = nullptr;                // the bottom bar
    ImagePanel* Image5 = nullptr;             // the bottom bar's left part
    ImagePanel* Image3 = nullptr;             // the bottom bar's stretched rest
    QToolButton* SpeedButton4 = nullptr;      // the messenger contact; its hint is the number
    ClickLabel* tele = nullptr;               // the customer-service phone text

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents(const PlayerControls& controls);
    void bindHandlers();
    void applyRegion();
    void playProgrammeLink(const std::string& scrambled);

    // The top address that the handler's own refresh reloads, while that reload is under way.
    std::optional<QString> refreshing_;

    PlayerSession& session_;
    PortalLinks& links_;
};
