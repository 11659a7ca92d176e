/*
 * Tests the application object's mouse hook, its error handling, its run loop and its Chinese
 * interface inside a running Qt application. A message hook set on the application is handed each
 * mouse press with the widget it landed on, and it can mark a press handled so that the widget
 * never gets it; the fixture clears the hook after each test. Exceptions that escape a queued
 * handler or a guarded call end up in the error box of the installed dialogs, which
 * ScriptedDialogs records, and each such test ends with Dialogs::install(nullptr). The other tests
 * check that a run consumes a terminate request, that Qt's own texts are translated, and that the
 * title is kept apart from Qt's display name.
 */
#include "gui/application.h"
#include "scripted_dialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// A widget that counts the presses it is given and ignores them, so Qt offers them to its parent.
class PressCounter : public QWidget
{
public:
    using QWidget::QWidget;
    // Counts every press that reaches this widget, including the ones it then ignores.
    int presses = 0;

protected:
    // Ignoring the event makes Qt pass the same press on to the parent widget, which is how the
    // nesting test sees both counters rise.
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->ignore();
    }
};

// Clears the hook after each test, so that a hook capturing a finished test's locals is never
// called again.
struct HookFixture : ::testing::Test
{
    void TearDown() override { Application::instance()->setMessageHook({}); }
};

} // namespace

TEST_F(HookFixture, SeesEachPressOnceAtTheWidgetItLandedOn)
{
    QWidget top;
    top.resize(200, 200);
    auto* middle = new PressCounter(&top);
    middle->setGeometry(0, 0, 200, 200);
    auto* inner = new PressCounter(middle);
    inner->setGeometry(10, 10, 50, 50);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    // The hook records its target and returns false, so every press is still delivered afterwards.
    std::vector<QWidget*> targets;
    Application::instance()->setMessageHook([&](QWidget* target, QMouseEvent*) {
        targets.push_back(target);
        return false;
    });
    // Two presses and two releases are sent, yet only two targets are expected: the hook is handed
    // presses only, and each at the widget it landed on.
    QTest::mousePress(inner, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseRelease(inner, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(6, 6));
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(6, 6));

    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], inner);
    EXPECT_EQ(targets[1], inner);
    // Ignored by the inner widget, each press still went on to its parent.
    EXPECT_EQ(inner->presses, 2);
    // The middle widget counts both presses, so the hook's single report at the inner widget did
    // not stop them from propagating.
    EXPECT_EQ(middle->presses, 2);
}

TEST_F(HookFixture, APressMarkedHandledIsNotDelivered)
{
    PressCounter w;
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Returning true marks a press handled: right presses are swallowed before the widget sees
    // them, while left presses pass through.
    Application::instance()->setMessageHook(
        [](QWidget*, QMouseEvent* e) { return e->button() == Qt::RightButton; });
    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.presses, 0);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.presses, 1);
}

// The first timer throws out of a handler running in the event loop; the second, 20 ms later,
// proves that the loop kept dispatching, and then it ends the loop.
TEST(Application, AnExceptionEscapingAHandlerShowsTheErrorBoxAndTheLoopGoesOn)
{
    auto& dialogs = ScriptedDialogs::install();
    auto* app = Application::instance();
    bool ranAfter = false;
    QTimer::singleShot(0, app,
                       [] { throw std::runtime_error("'x' is not a valid integer value"); });
    QTimer::singleShot(20, app, [&] {
        ranAfter = true;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(ranAfter);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "Zelmora");
    EXPECT_EQ(dialogs.boxes[0].text, "'x' is not a valid integer value");
    Dialogs::install(nullptr);
}

// A terminate request made before run() makes it return 0 at once, and the run clears the flag so
// that a later run is not ended too.
TEST(Application, ARunConsumesItsTerminateRequest)
{
    auto* app = Application::instance();
    // A request made before the run ends it at once ...
    app->terminate();
    EXPECT_EQ(app->run(), 0);
    EXPECT_FALSE(app->terminated());
    // ... and the next run dispatches until a request of its own.
    bool dispatched = false;
    // This timer fires inside the second run, and its own terminate request ends that run.
    QTimer::singleShot(0, app, [&] {
        dispatched = true;
        app->terminate();
    });
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(dispatched);
    EXPECT_FALSE(app->terminated());
}

TEST(Application, GuardShowsTheErrorBoxAndSwallowsTheException)
{
    auto& dialogs = ScriptedDialogs::install();
    // guard catches the exception, so nothing reaches the test, and it turns the message into the
    // box text.
    EXPECT_NO_THROW(Application::guard([] { throw std::runtime_error("boom"); }));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "boom");
    Dialogs::install(nullptr);
}

TEST(Application, GuardGivesTheErrorBoxTheOwnerAskedFor)
{
    auto& dialogs = ScriptedDialogs::install();
    QWidget owner; // never shown, so never the active window
    // The owner passed to guard reaches the box as it stands, even though this widget is not the
    // active window.
    Application::guard([] { throw std::runtime_error("boom"); }, &owner);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].owner, &owner);
    Dialogs::install(nullptr);
}

// The interface is Chinese, Qt's own texts included.
TEST(Application, QtsOwnTextsAreChinese)
{
    // The three standard buttons get their texts from the installed translation, mnemonic markers
    // included.
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    QFileDialog dialog;
    // Without the native dialog, Qt builds its own widget dialog, so its QDialogButtonBox can be
    // found as a child.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* b : buttons->buttons())
        texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("打开(&O)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
    // Looks up a message of the QFileDialog context directly, to check that the translation covers
    // the dialog's error texts too.
    EXPECT_TRUE(
        QCoreApplication::translate(
            "QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.")
            .contains(QStringLiteral("文件未找到")));
}

// The open dialog as the player shows it, under the C locale of the test run: its file list, the
// sizes, types and dates included, is Chinese like the rest of it.
TEST(Application, TheOpenDialogIsChineseUnderTheCLocale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    {
        QFile clip(dir.filePath(QStringLiteral("clip.wmv")));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(701, 'x'));
    }
    // A fixed modification time, so that the expected date column is known in advance.
    const QDateTime when(QDate(2026, 12, 16), QTime(10, 48));
    {
        // The time is set through a second handle after the writing one has closed, so that no
        // later write can move it.
        QFile clip(dir.filePath(QStringLiteral("clip.wmv")));
        ASSERT_TRUE(clip.open(QIODevice::ReadWrite));
        ASSERT_TRUE(clip.setFileTime(when, QFileDevice::FileModificationTime));
    }

    std::map<QString, QStringList> rows; // the shown row of each name
    QStringList headers, texts;
    // openFile blocks in the dialog's own event loop, so a 50 ms timer finds the modal dialog from
    // inside that loop, reads it and then closes it.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* view = dialog->findChild<QTreeView*>();
        if (!view || !view->model())
            return;
        const QModelIndex root = view->rootIndex();
        QAbstractItemModel* model = view->model();
        // Waits until both entries, the file and the folder, are listed.
        if (model->rowCount(root) < 2)
            return;
        for (int r = 0; r < model->rowCount(root); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(root); ++c)
                row << model->index(r, c, root).data().toString();
            // The size column fills in later; returning here leaves the timer running, and the
            // next poll reads every row again.
            if (row.value(1).isEmpty() && row.value(0) == QLatin1String("clip.wmv"))
                return; // the size not known yet
            rows[row.value(0)] = row;
        }
        for (int c = 0; c < model->columnCount(root); ++c)
            headers << model->headerData(c, Qt::Horizontal).toString();
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->isVisible())
                texts << l->text();
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible())
                texts << b->text() << b->toolTip();
        // Editable combo boxes are skipped, because their text is the typed file name or path.
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            if (box->isVisible() && !box->isEditable())
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
        // The timer stops before the dialog is rejected, so no later poll reads a closed dialog;
        // the rejection makes openFile return nothing.
        poll.stop();
        dialog->reject();
    });
    poll.start();
    // With no scripted dialogs installed, openFile shows a real Qt file dialog, opened on the file
    // inside the temporary folder.
    Dialogs::install(nullptr);
    const auto chosen =
        Dialogs::current().openFile(nullptr, dir.filePath(QStringLiteral("clip.wmv")));
    EXPECT_FALSE(chosen);

    EXPECT_EQ(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"),
                                    QStringLiteral("类型"), QStringLiteral("修改日期")}));
    ASSERT_EQ(rows.count(QStringLiteral("clip.wmv")), 1u);
    ASSERT_EQ(rows.count(QStringLiteral("sub")), 1u);
    const QStringList clip = rows[QStringLiteral("clip.wmv")];
    const QStringList sub = rows[QStringLiteral("sub")];
    // The size, type and date columns must all come out in Chinese, with the date in the form
    // year/month/day hour:minute.
    EXPECT_EQ(clip.value(1).toStdString(), "701 字节");
    EXPECT_EQ(clip.value(2).toStdString(), "Windows Media 视频");
    EXPECT_EQ(clip.value(3).toStdString(), "2026/12/16 10:48");
    EXPECT_EQ(sub.value(2).toStdString(), "文件夹");
    // No English word anywhere else: every text of the dialog is Chinese, or a path or a name.
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Texts holding the temporary path or the file name are skipped, since Latin letters are
    // natural there; anywhere else a run of two Latin letters fails the test.
    for (const QString& t : texts) {
        if (t.contains(dir.path()) || t == QLatin1String("clip.wmv"))
            continue;
        EXPECT_FALSE(word.match(t).hasMatch()) << t.toStdString();
    }
}

// Window titles are exactly the captions: Qt appends an application display name to them.
TEST(Application, TheTitleIsNoSuffixOfEveryWindowTitle)
{
    // setTitle leaves applicationDisplayName unchanged, so Qt has no name of its own to append to
    // the window titles.
    Application::instance()->setTitle(QStringLiteral("Zelmora"));
    EXPECT_NE(QGuiApplication::applicationDisplayName(), QStringLiteral("Zelmora"));
    EXPECT_EQ(Application::instance()->title(), QStringLiteral("Zelmora"));
}
