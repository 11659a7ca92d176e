#pragma once
#include "deployment.h"

#include <QWidget>
#include <memory>

class ImageButton;
class ImagePanel;
class QPlainTextEdit;
class SkinnedFrame;
class SkinTheme;

// The notice window: a small stay-on-top window with the service's notice for a user who logged
// in with a gift waiting. Its button acknowledges the gift to the service and hides the window;
// the title bar's close button hides it without a word to the service. It reads plovUserNo,
// transactionNo and userNo of the player window fplay.
class TForm4 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm4(const Deployment& deployment);
    ~TForm4() override;

    // Handlers.
    void suiImageButton2Click();

    // Components.
    std::unique_ptr<SkinTheme> suiFileTheme1;
    SkinnedFrame* suiForm1 = nullptr;
    ImagePanel* Image1 = nullptr;
    ImageButton* suiImageButton2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createComponents();
    void bindEvents();

    Deployment deployment_;
};

// The notice window; set when its construction begins.
extern TForm4* Form4;
