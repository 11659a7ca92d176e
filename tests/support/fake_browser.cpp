/*
 * Implements the scripted web-browser control, in which each navigation call first records its
 * name in calls, then lets check throw ControlError if the test listed that name in failing, and
 * only then changes state. Navigate appends to navigations and to a private history with a current
 * index. GoBack and GoForward move only that index. complete() stores the location before it
 * raises the navigation-complete callback, so a handler reading LocationURL sees the new address.
 */
#include "fake_browser.h"

#include "app_path.h"

// With a parent, the Qt parent owns the widget; without one, ownWidget_ owns it, and in both cases
// widget_ points at it.
FakeBrowser::FakeBrowser(QWidget* parent) : path_(QString::fromStdString(AppPath()))
{
    if (parent) {
        widget_ = new QWidget(parent);
    } else {
        ownWidget_ = std::make_unique<QWidget>();
        widget_ = ownWidget_.get();
    }
    widget_->setObjectName(QStringLiteral("FakeBrowser"));
}

FakeBrowser::~FakeBrowser() = default;

void FakeBrowser::check(const char* operation) const
{
    if (failing.contains(QLatin1String(operation)))
        throw ControlError(std::string("web browser: ") + operation + " failed");
}

void FakeBrowser::raiseNavigateComplete2()
{
    if (OnNavigateComplete2)
        OnNavigateComplete2();
}

// The location is set first, so the callback already sees it.
void FakeBrowser::complete(const QString& url)
{
    location_ = url;
    raiseNavigateComplete2();
}

void FakeBrowser::Navigate(const QString& target)
{
    calls.append(QStringLiteral("Navigate ") + target);
    check("Navigate");
    navigations.append(target);
    // A new page drops the forward history, as a browser does.
    history_ = history_.mid(0, current_ + 1);
    // For example, with history a,b,c and current_ at 0 after two GoBacks, mid keeps only a,
    // Navigate d appends d, and the result is a,d with current_ 1.
    history_.append(target);
    current_ = int(history_.size()) - 1;
}

void FakeBrowser::GoBack()
{
    calls.append(QStringLiteral("GoBack"));
    check("GoBack");
    // current_ is -1 before the first Navigate and 0 on the first page, so GoBack throws in both
    // cases.
    if (current_ <= 0)
        throw ControlError("web browser: no page to go back to");
    --current_;
}

void FakeBrowser::GoForward()
{
    calls.append(QStringLiteral("GoForward"));
    check("GoForward");
    // With one page, current_ 0 plus 1 equals the size 1, so the call throws.
    if (current_ + 1 >= history_.size())
        throw ControlError("web browser: no page to go forward to");
    ++current_;
}

void FakeBrowser::Refresh()
{
    calls.append(QStringLiteral("Refresh"));
    check("Refresh");
}

void FakeBrowser::Stop()
{
    calls.append(QStringLiteral("Stop"));
    check("Stop");
}
