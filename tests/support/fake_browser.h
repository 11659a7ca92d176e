#pragma once
#include "controls/media_player.h" // ControlError
#include "controls/web_browser.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

// A web-browser control that a test scripts: it loads nothing. It records the addresses it is sent
// to and every call ("Navigate <target>", "GoBack", "GoForward", "Refresh", "Stop"); GoBack and
// GoForward move through the navigations it was given and throw ControlError where there is no
// such entry, as the real control does. LocationURL is what the test sets; complete() sets it and
// raises OnNavigateComplete2, as a finished navigation does.
class FakeBrowser : public WebBrowser
{
public:
    // The widget is a plain child of parent (a window of its own when parent is null).
    explicit FakeBrowser(QWidget* parent = nullptr);
    ~FakeBrowser() override;

    void setLocationURL(const QString& url) { location_ = url; }
    void raiseNavigateComplete2();
    void complete(const QString& url);
    void setPath(const QString& path) { path_ = path; }

    QStringList navigations;
    QStringList calls;
    // Operations (by the names used in calls, e.g. "Stop", "Navigate") that throw ControlError.
    QStringList failing;
    bool busy = false;

    void Navigate(const QString& target) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    QString LocationURL() const override { return location_; }
    // What the test sets: a busy browser is loading its top document.
    bool Busy() const override { return busy; }
    // The program's folder unless the test set another.
    QString Path() const override { return path_; }
    QWidget* widget() override { return widget_; }

private:
    void check(const char* operation) const;

    std::unique_ptr<QWidget> ownWidget_;
    QPointer<QWidget> widget_;
    QString location_;
    QString path_;
    QStringList history_;
    int current_ = -1; // index into history_ of the page shown
};
