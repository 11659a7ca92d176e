#pragma once
#include <QWidget>
#include <memory>
#include <string>

class ImageButton;
class ImagePanel;
class PlayerSession;
class QPlainTextEdit;
class SkinnedFrame;
class SkinTheme;

// The notice window: a small stay-on-top window with the service's notice for a user who logged
// in with a gift waiting. Its button acknowledges the gift to the service and hides the window;
// the title bar's close button hides it without a word to the service. The acknowledgement is
// the shared session's.
class TForm4 : public QWidget
{
    Q_OBJECT
public:
    // The session outlives the window.
    explicit TForm4(PlayerSession& session);
    ~TForm4() override;

    // Handlers.
    // suiImageButton2: the notice's OK button: acknowledges the gift and hides the window.
    void suiImageButton2Click();

    // The service's notice (code page 936): the window's and the frame's caption and the memo's
    // whole text. The window is not shown.
    void showNotice(const std::string& title, const std::string& text);

    // Components.
    std::unique_ptr<SkinTheme> suiFileTheme1; // the skin file login.sui, when there is one
    SkinnedFrame* suiForm1 = nullptr;         // the skinned frame with the notice's title
    ImagePanel* Image1 = nullptr;             // the light notice box
    ImageButton* suiImageButton2 = nullptr;   // the OK button
    QPlainTextEdit* Memo1 = nullptr;          // the notice's text

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createComponents();
    void bindHandlers();

    PlayerSession& session_;
};
