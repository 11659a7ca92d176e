#pragma once
#include "deployment.h"
#include "player_controls.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class ClickLabel;
class ImageButton;
class ImagePanel;
class QToolButton;
class SkinnedFrame;
class SkinTheme;

// The portal window: the service's web portal in an embedded browser beside the player window,
// with a bar of navigation buttons, the login, registration and help buttons and a bottom bar with
// the messenger contact and the phone number. It is the application's main window; a close request
// only hides it. It reads indexPage, userNo and the window state of the player window fplay.
class Tfselect : public QWidget
{
    Q_OBJECT
public:
    Tfselect(const Deployment& deployment, const PlayerControls& controls);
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

    Deployment deployment_;
};

// The portal window; set when its construction begins.
extern Tfselect* fselect;
