/*
 * Builds the update wizard window in code and turns its widget and window events into the handler
 * methods. The next button's caption selects the branch: a download pass fetches the description,
 * lists one row per entry and runs the session's pass, with a PassView relaying each entry's
 * state, the log and the byte counts. "完成升级" hands over to the session's installation, then starts
 * the program and ends the application. During a fetch or pass the window's messages are handled
 * from inside the wait, so back, abort and close run mid-pass, and the session is asked afterwards
 * whether the window closed.
 */
#include "form_update.h"

#include "codepage.h"
#include "deployment.h"
#include "download_pass.h"
#include "gui/application.h"
#include "gui/dialogs.h"
#include "gui/handler_binding.h"
#include "http_client.h"
#include "installation.h"
#include "pending_messages.h"
#include "regional_settings.h"
#include "socket_owner.h"
#include "wizard_pictures.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>

// Set by the constructor; the destructor clears it only while it still points to that window.
TForm_Update* Form_Update = nullptr;

namespace {

// The fixed client size. ShortHeight and TallHeight are outer heights, frame included, between
// which the log button toggles; the short one hides the log.
constexpr int ClientWidth = 549;
constexpr int ClientHeight = 411;
constexpr int ShortHeight = 280;
constexpr int TallHeight = 438;
// Showing the progress means repainting its label and gauge and sending them to the X server,
// which costs as much as many blocks' transfers (measured: at every 15 ms the window downloaded a
// fifth slower than the downloader alone, at every 50 ms as fast). Twenty times a second a count
// of bytes still looks current.
constexpr qint64 ProgressIntervalMs = 50;

// Tooltip background and a one-pixel flat frame, as the address box, the lists and the log have.
void makeFlatInfo(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    w->setPalette(p);
    // Only QFrame-derived widgets get the box frame: the lists and the log do, the QLineEdit
    // address box gets only the colours.
    if (auto* frame = qobject_cast<QFrame*>(w)) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(left, top);
    // Sizes the label to its text.
    l->adjustSize();
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int left)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Every button sits on one row below the pages, 87 by 23 pixels; only the left edge differs.
    b->setGeometry(left, 224, 87, 23);
    b->setAutoDefault(false);
    return b;
}

// Swallows any exception. It wraps the disconnects in the close and back handlers and in the
// pass's clean-up, where a throw from a destructor would end the program.
void ignoreErrors(const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

// With a comma separator, 1234567 and 1000 give "共 1,234,567 字节，已下载 1,000 字节".
QString progressText(std::int32_t partSize, std::int32_t recvSize)
{
    // The figures come in the locale's own encoding, for the separator is the locale's.
    auto formatted = [](std::int32_t value) {
        return QString::fromLocal8Bit(Regional::formatThousands(value));
    };
    return QStringLiteral("共 ") + formatted(partSize) + QStringLiteral(" 字节，已下载 ") +
           formatted(recvSize) + QStringLiteral(" 字节");
}

// The pass's view of the window: the rows, the log and the progress, shown as the pass goes. The
// progress lets the window handle its messages, which is how the user's abort and close come in;
// the session answers the pass's questions about them.
class TForm_Update::PassView final : public PassDisplay
{
public:
    explicit PassView(TForm_Update& form) : form(form) {}

    void downloadStarts() override
    {
        // An invalid timer makes the first progress of each file show at once.
        sinceShown.invalidate();
        pending = false;
    }
    // The widgets update only when the part is complete, when nothing has been shown since the
    // download started, or when 50 ms have passed; otherwise the values wait as pending. With
    // blocks every 10 ms the first block shows, then about every fifth, and the last one because
    // recvSize reaches partSize. Messages are handled on every block regardless.
    void progress(std::int32_t part, std::int32_t received) override
    {
        partSize = part;
        recvSize = received;
        pending = true;
        if (recvSize >= partSize || !sinceShown.isValid() ||
            sinceShown.elapsed() >= ProgressIntervalMs)
            showProgress();
        messages.handle();
    }
    void waiting() override { messages.handle(); }
    // Shows the last throttled values, for instance when an abort ended the file before its last
    // block.
    void progressEnds() override
    {
        if (pending)
            showProgress();
    }
    void log(const QString& entry) override { form.addLog(entry); }

    // Read from the box at the moment the pass asks, so an edit made during the pass's waits
    // counts.
    std::string serverAddress() override { return toCp936(form.Edt_url->text()); }
    void entryBegins(std::size_t index, const UpdateEntry& entry) override
    {
        form.setStateImage(row(index), static_cast<int>(EntryMark::Handling));
        form.setSubItem(row(index), 1, fromCp936(entry.dateTime));
    }
    // Any state other than Update or Current shows "需要创建".
    void entryCompared(std::size_t index, EntryState state) override
    {
        form.setSubItem(row(index), 2,
                        state == EntryState::Update    ? QStringLiteral("需要升级")
                        : state == EntryState::Current ? QStringLiteral("不需更新")
                                                       : QStringLiteral("需要创建"));
    }
    void entryMarked(std::size_t index, EntryMark mark) override
    {
        form.setStateImage(row(index), static_cast<int>(mark));
    }
    void entryRefused(std::size_t index, const UpdateEntry& entry) override
    {
        form.refuseFile(row(index), entry);
    }

private:
    // Entry index and row agree because downloadPass adds one row per entry, in the session's
    // order, after clearing the list.
    static int row(std::size_t index) { return static_cast<int>(index); }

    void showProgress()
    {
        form.Label4->setText(progressText(partSize, recvSize));
        form.Gauge_process->setMaximum(partSize);
        form.Gauge_process->setValue(recvSize);
        // At once, as the page would be, but only the two widgets that changed: the whole
        // page with its file list is many times their size to paint and send.
        form.Label4->repaint();
        form.Gauge_process->repaint();
        pending = false;
        sinceShown.start();
    }

    TForm_Update& form;
    std::int32_t partSize = 0;
    std::int32_t recvSize = 0;
    // Progress that came since the widgets were last brought up to date.
    bool pending = false;
    QElapsedTimer sinceShown;
    PendingMessages messages;
};

// The session gets the download waits and the description client the description waits. FormCreate
// runs only after the widgets exist, since it fills the list and the address box.
TForm_Update::TForm_Update(const Deployment& deployment, std::string appPath, int downloadPort,
                           InstallHook installHook, const UpdaterWaits& waits)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      session_(std::move(appPath), deployment.publisherKey, downloadPort, std::move(installHook),
               waits.download)
{
    Form_Update = this;
    // A description far larger than any real one would only hold the memory; past its limit it
    // is a failed fetch, as is one that comes too slowly.
    HTTPFiles = std::make_unique<HttpClient>(waits.description, downloadPort);
    buildComponents(deployment);
    runHandler(this, &TForm_Update::FormCreate);
}

TForm_Update::~TForm_Update()
{
    if (Form_Update == this)
        Form_Update = nullptr;
}

void TForm_Update::buildComponents(const Deployment& deployment)
{
    setObjectName(QStringLiteral("Form_Update"));
    setWindowTitle(QStringLiteral("Zelmora在线升级[") + fromCp936(deployment.webDomain) +
                   QStringLiteral("]"));
    // fontconfig stands in a Chinese font of its own where this one is missing.
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);
    // Centres the window on its screen's available area; the size is already fixed here.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 12, 115, 229);
    Image1->setPixmap(drawUpdaterPicture(Image1->size()));

    Notebook_step = new QStackedWidget(this);
    Notebook_step->setObjectName(QStringLiteral("Notebook_step"));
    Notebook_step->setGeometry(141, 4, 401, 213);
    auto* page0 = new QWidget(Notebook_step);
    page0->setObjectName(QStringLiteral("Default"));
    auto* page1 = new QWidget(Notebook_step);
    page1->setObjectName(QStringLiteral("nextpage"));
    // Added in this order, so "Default" is index 0 and "nextpage" index 1.
    Notebook_step->addWidget(page0);
    Notebook_step->addWidget(page1);

    Label1 = label(page0, "Label1", QStringLiteral("选择升级服务器："), 8, 12);
    ListBox_servers = new QListWidget(page0);
    ListBox_servers->setObjectName(QStringLiteral("ListBox_servers"));
    ListBox_servers->setGeometry(10, 32, 380, 134);
    ListBox_servers->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox_servers->setSortingEnabled(false);
    ListBox_servers->setUniformItemSizes(true);
    makeFlatInfo(ListBox_servers);

    GroupBox1 = new QGroupBox(page0);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(2, 168, 396, 41);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("服务器地址："), 12, 18);
    Edt_url = new QLineEdit(GroupBox1);
    Edt_url->setObjectName(QStringLiteral("Edt_url"));
    Edt_url->setGeometry(88, 13, 300, 18);
    makeFlatInfo(Edt_url);

    Label3 = label(page1, "Label3", QStringLiteral("升级进度："), 16, 8);
    ListView_files = new QTableWidget(0, 3, page1);
    ListView_files->setObjectName(QStringLiteral("ListView_files"));
    ListView_files->setGeometry(16, 26, 369, 139);
    ListView_files->setHorizontalHeaderLabels(
        {QStringLiteral("文件名"), QStringLiteral("修改日期"), QStringLiteral("本地状态")});
    ListView_files->verticalHeader()->hide();
    ListView_files->verticalHeader()->setDefaultSectionSize(18);
    ListView_files->setShowGrid(true);
    ListView_files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_files->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView_files->setIconSize(QSize(16, 16));
    QHeaderView* header = ListView_files->horizontalHeader();
    header->setStretchLastSection(false);
    // The name column takes the width left after the fixed 130-pixel date and 68-pixel state
    // columns.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->resizeSection(1, 130);
    header->resizeSection(2, 68);
    makeFlatInfo(ListView_files);

    Label4 = label(page1, "Label4", QStringLiteral("下载数据量："), 18, 171);
    // As wide as the gauge below it, so that the byte counts of the largest file show whole.
    Label4->resize(367, Label4->height());
    Gauge_process = new QProgressBar(page1);
    Gauge_process->setObjectName(QStringLiteral("Gauge_process"));
    Gauge_process->setGeometry(16, 190, 369, 17);
    // 0 to 100 until the first progress sets the maximum to the part's size.
    Gauge_process->setRange(0, 100);
    Gauge_process->setValue(0);
    Gauge_process->setAlignment(Qt::AlignCenter);
    {
        QPalette p = Gauge_process->palette();
        p.setColor(QPalette::Base, QColor(255, 251, 240)); // cream
        p.setColor(QPalette::Window, QColor(255, 251, 240));
        p.setColor(QPalette::Highlight, QColor(0, 0, 255)); // blue
        Gauge_process->setPalette(p);
    }

    // Back stays disabled on page 0, and abort until a pass runs.
    btn_pre = button(this, "btn_pre", QStringLiteral("上一步"), 157);
    btn_pre->setEnabled(false);
    btn_next = button(this, "btn_next", QStringLiteral("下一步"), 252);
    Button1 = button(this, "Button1", QStringLiteral("升级日志"), 347);
    Button2 = button(this, "Button2", QStringLiteral("中断下载"), 442);
    Button2->setEnabled(false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 259, 528, 144);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    makeFlatInfo(Memo1);

    // Indexed by EntryMark values, which setStateImage receives cast to int.
    ImageList = drawStateImages();

    setTabOrder(btn_pre, btn_next);
    setTabOrder(btn_next, ListBox_servers);
    setTabOrder(ListBox_servers, Edt_url);
    setTabOrder(Edt_url, ListView_files);
    setTabOrder(ListView_files, Button1);
    setTabOrder(Button1, Button2);

    bindHandlers();
}

// The components' events; the window's own (create, show, activate, close) come through the event
// overrides below.
void TForm_Update::bindHandlers()
{
    bindHandler(Notebook_step, &QStackedWidget::currentChanged, this,
                &TForm_Update::Notebook_stepPageChanged);
    bindHandler(ListBox_servers, &QListWidget::itemSelectionChanged, this,
                &TForm_Update::ListBox_serversClick);
    bindHandler(btn_pre, &QPushButton::clicked, this, &TForm_Update::btn_preClick);
    bindHandler(btn_next, &QPushButton::clicked, this, &TForm_Update::btn_nextClick);
    bindHandler(Button1, &QPushButton::clicked, this, &TForm_Update::Button1Click);
    bindHandler(Button2, &QPushButton::clicked, this, &TForm_Update::Button2Click);
}

bool TForm_Update::event(QEvent* e)
{
    // Every activation runs FormActivate, which resets the short height.
    if (e->type() == QEvent::WindowActivate)
        runHandler(this, &TForm_Update::FormActivate);
    return QWidget::event(e);
}

void TForm_Update::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Showing a window makes it the active one, also where no window manager hands it the
    // activation (a bare X server).
    activateWindow();
    runHandler(this, &TForm_Update::FormShow);
}

void TForm_Update::closeEvent(QCloseEvent* e)
{
    // FormCloseQuery may veto; an ignored event keeps the window open, and FormClose runs only
    // when it closes.
    bool canClose = true;
    runHandler(this, &TForm_Update::FormCloseQuery, canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    runHandler(this, &TForm_Update::FormClose);
    e->accept();
}

void TForm_Update::FormCreate()
{
    // The socket owner belongs to the application object, so the socket outlives this window; the
    // window keeps only the pointer.
    ClientSocket = (new SocketOwner(QCoreApplication::instance()))->socket();
    // Runs the page-change handler even though page 0 already shows, so the buttons get page 0's
    // state.
    goToPage(0);
    ListBox_servers->clear();

    std::vector<std::string> servers = session_.readServers();
    // Each line reads "name=address". The list shows the part before "=" (the whole line when
    // there is none), and only the first line's address goes into the box, empty when it has no
    // "=".
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const std::string& line = servers[i];
        auto eq = line.find('=');
        auto* item = new QListWidgetItem(fromCp936(line.substr(0, eq)), ListBox_servers);
        item->setSizeHint(QSize(0, 12));
        if (i == 0)
            Edt_url->setText(eq == std::string::npos ? QString() : fromCp936(line.substr(eq + 1)));
    }
    ListBox_servers->clearSelection();
}

void TForm_Update::FormShow()
{
    btn_next->setFocus();
}

void TForm_Update::FormActivate()
{
    setOuterHeight(ShortHeight);
}

void TForm_Update::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    // Asks only while a pass runs; No keeps the window.
    if (session_.passRuns())
        CanClose = Dialogs::current().messageBox(
                       this, QStringLiteral("信息提示"), QStringLiteral("正在下载文件，要退出吗？"),
                       Dialogs::Buttons::YesNo, Dialogs::Icon::Question) == Dialogs::Result::Yes;
}

void TForm_Update::FormClose()
{
    // The disconnect ends a fetch in progress. windowClosed lets the pass and FetchUpdateInfo,
    // still on the stack beneath this handler, see the close when they return.
    ignoreErrors([this] { HTTPFiles->disconnect(); });
    session_.windowClosed();
}

void TForm_Update::Notebook_stepPageChanged()
{
    if (Notebook_step->currentIndex() == 0) {
        btn_pre->setEnabled(false);
        btn_next->setText(QStringLiteral("下一步"));
        // A back click during a pass leaves next disabled: the pass is still on the stack and
        // re-enables it when it ends.
        btn_next->setEnabled(!session_.passRuns());
    } else {
        btn_pre->setEnabled(true);
    }
}

void TForm_Update::ListBox_serversClick()
{
    // Cleared first, so a deselection leaves the box empty.
    Edt_url->clear();
    const QList<QListWidgetItem*> selected = ListBox_servers->selectedItems();
    if (selected.isEmpty())
        return;
    Edt_url->setText(fromCp936(session_.serverAddress(toCp936(selected.front()->text()))));
}

void TForm_Update::btn_preClick()
{
    // Aborts the file in progress and disconnects to end a description fetch, then goes back one
    // page; during a pass it runs from the pass's message handling.
    Button2Click();
    ignoreErrors([this] { HTTPFiles->disconnect(); });
    if (Notebook_step->currentIndex() > 0)
        goToPage(Notebook_step->currentIndex() - 1);
    btn_next->setText(QStringLiteral("下一步"));
    btn_next->setEnabled(!session_.passRuns());
}

void TForm_Update::btn_nextClick()
{
    if (btn_next->text() == QStringLiteral("完成升级"))
        install();
    else
        downloadPass();
}

bool TForm_Update::FetchUpdateInfo()
{
    // The window stays answerable while the server is waited for, as during a pass: the page
    // draws, a close ends the program (its handler disconnects, which ends the fetch), the back
    // button ends the fetch as it ends a pass's file. No second fetch can start inside this one.
    btn_next->setEnabled(false);
    PendingMessages messages;
    try {
        // A missing trailing slash is added, in the box too: "host/upd" becomes "host/upd/".
        if (!Edt_url->text().endsWith(QLatin1Char('/')))
            Edt_url->setText(Edt_url->text() + QLatin1Char('/'));
        session_.fetchDescription(*HTTPFiles, toCp936(Edt_url->text()),
                                  [&messages] { messages.handle(); });
    } catch (const std::exception&) {
        // A close during the fetch ends it with an exception; then no box is shown and no widget
        // is touched.
        if (session_.windowIsClosed())
            return false;
        btn_next->setEnabled(true);
        Dialogs::current().messageBox(this, QStringLiteral("错误提示"),
                                      QStringLiteral("取得升级信息出错！"), Dialogs::Buttons::Ok,
                                      Dialogs::Icon::Error);
        return false;
    }
    if (session_.windowIsClosed())
        return false;
    btn_next->setEnabled(true);
    return true;
}

void TForm_Update::downloadPass()
{
    // Moves to the progress page unless it already shows; a repeated pass stays there.
    if (Notebook_step->currentIndex() < Notebook_step->count() - 1)
        Notebook_step->setCurrentIndex(Notebook_step->currentIndex() + 1);
    Gauge_process->setMaximum(100);
    Gauge_process->setValue(0);
    ListView_files->setRowCount(0);
    // A placeholder row with the hourglass while the description is fetched; it is replaced by the
    // entries' rows.
    addRow(QStringLiteral("分析文件升级信息..."));
    setStateImage(0, static_cast<int>(EntryMark::Handling));

    if (!FetchUpdateInfo())
        return;

    // One row per entry, in order, which keeps PassView's index-to-row mapping.
    ListView_files->setRowCount(0);
    Gauge_process->setValue(0);
    for (const UpdateEntry& entry : session_.entries())
        addRow(fromCp936(entry.name));

    btn_next->setEnabled(false);
    btn_next->setText(QStringLiteral("正下载文件.."));
    Button2->setEnabled(true);
    {
        // The clean-up runs also when a date of the description ends the pass with an error.
        struct CleanUp
        {
            // Declared before the view, so it is destroyed after it, whether the pass returns or
            // throws.
            TForm_Update& form;
            ~CleanUp()
            {
                form.Button2->setEnabled(false);
                ignoreErrors([this] { form.HTTPFiles->disconnect(); });
            }
        } cleanUp{*this};

        PassView view(*this);
        session_.runPass(*ClientSocket, view);
    }
    // After a close during the pass, the buttons are left as they are.
    if (session_.closedDuringPass())
        return;

    btn_next->setEnabled(true);
    // "完成升级" only on the last page and when the session allows installing; otherwise next offers
    // another pass.
    if (Notebook_step->currentIndex() == Notebook_step->count() - 1 && session_.canInstall())
        btn_next->setText(QStringLiteral("完成升级"));
    else
        btn_next->setText(QStringLiteral("继续下载"));
}

void TForm_Update::install()
{
    btn_next->setEnabled(false);
    btn_next->setText(QStringLiteral("复制新文件.."));
    Button2->setEnabled(false);

    // The names for the log, whatever the message boxes let happen meanwhile.
    const std::vector<UpdateEntry> entries = session_.entries();
    const InstallOutcome outcome = session_.install();
    // The refused indexes are entry indexes and so also row numbers.
    for (std::size_t refused : outcome.refused)
        refuseFile(static_cast<int>(refused), entries[refused]);
    // Missing files mean nothing was replaced: the program is not started and the wizard stays for
    // another pass.
    if (outcome.failure == InstallFailure::Missing) {
        // Behind the box the wizard already offers what the box asks for.
        btn_next->setText(QStringLiteral("继续下载"));
        btn_next->setEnabled(true);
        reportMissingFiles(outcome, entries);
        return;
    }
    if (!outcome.backedUp)
        addLog(QStringLiteral("备份目录不存在，不做备份，安装失败时无法恢复原文件"));
    if (outcome.failed())
        reportInstallFailure(outcome, entries);

    // Reached after a success as after a failure: the program starts and the updater ends.
    session_.startProgram();
    Application::instance()->terminate();
}

void TForm_Update::reportMissingFiles(const InstallOutcome& outcome,
                                      const std::vector<UpdateEntry>& entries)
{
    // A box of thousands of names would not fit on the screen; the log holds them all.
    constexpr std::size_t NamesInBox = 10;
    QString names;
    for (std::size_t i = 0; i < outcome.missing.size(); ++i) {
        const QString name = fromCp936(entries[outcome.missing[i]].name);
        addLog(name + QStringLiteral("文件没有下载完成并通过校验，升级缺少此文件"));
        // Twelve missing files give twelve log lines, but only ten names in the box, followed by
        // "……共 12 个文件".
        if (i < NamesInBox)
            names += name + QLatin1Char('\n');
    }
    if (outcome.missing.size() > NamesInBox)
        names += QStringLiteral("……共 %1 个文件\n").arg(outcome.missing.size());
    addLog(QStringLiteral("升级文件不全，没有替换任何文件；请按“继续下载”下载缺少的文件"));
    Dialogs::current().messageBox(
        this, QStringLiteral("错误提示"),
        QStringLiteral("以下文件没有下载完成并通过校验，没有替换任何文件：\n") + names +
            QStringLiteral("请按“继续下载”下载这些文件。"),
        Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

void TForm_Update::reportInstallFailure(const InstallOutcome& outcome,
                                        const std::vector<UpdateEntry>& entries)
{
    // failedEntry indexes entries. The Replacement, Missing and None outcomes share the generic
    // line.
    const QString name = fromCp936(entries[outcome.failedEntry].name);
    switch (outcome.failure) {
    case InstallFailure::Space:
        addLog(name + QStringLiteral("文件所需的磁盘空间不足，不予安装"));
        break;
    case InstallFailure::Folder:
        addLog(name + QStringLiteral("文件的目录无法创建，不予安装"));
        break;
    case InstallFailure::Backup:
        addLog(name + QStringLiteral("文件备份失败，不予安装"));
        break;
    case InstallFailure::Journal:
        addLog(name + QStringLiteral("文件的安装记录无法写入升级目录，不予安装"));
        break;
    case InstallFailure::Replacement:
    case InstallFailure::Missing:
    case InstallFailure::None:
        addLog(name + QStringLiteral("文件替换失败"));
        break;
    }
    for (std::size_t entry : outcome.notRestored)
        addLog(fromCp936(entries[entry].name) + QStringLiteral("文件无法恢复为升级前的文件"));
    // Without a backup, and unless the failure was disk space, earlier replacements cannot be
    // undone. Otherwise the all-restored line comes only when no file failed to be restored.
    if (!outcome.backedUp && outcome.failure != InstallFailure::Space)
        addLog(QStringLiteral("此前替换的文件无法恢复"));
    else if (outcome.notRestored.empty())
        addLog(QStringLiteral("升级失败，已安装的文件均保持升级前的状态"));
    addLog(QStringLiteral("下载的文件保留在升级目录中"));
    Dialogs::current().messageBox(this, QStringLiteral("错误提示"),
                                  QStringLiteral("升级失败：") + name, Dialogs::Buttons::Ok,
                                  Dialogs::Icon::Error);
}

void TForm_Update::addRow(const QString& caption)
{
    int row = ListView_files->rowCount();
    ListView_files->insertRow(row);
    // Every cell gets an item, since setStateImage and setSubItem change only cells that hold one.
    ListView_files->setItem(row, 0, new QTableWidgetItem(caption));
    ListView_files->setItem(row, 1, new QTableWidgetItem());
    ListView_files->setItem(row, 2, new QTableWidgetItem());
}

void TForm_Update::setStateImage(int row, int image)
{
    if (QTableWidgetItem* item = ListView_files->item(row, 0))
        item->setIcon(image < 0 ? QIcon() : ImageList.value(image));
}

void TForm_Update::setSubItem(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = ListView_files->item(row, column))
        item->setText(text);
}

void TForm_Update::refuseFile(int row, const UpdateEntry& entry)
{
    setStateImage(row, static_cast<int>(EntryMark::Failed));
    addLog(fromCp936(entry.name) + QStringLiteral("文件未通过发布者签名校验，不予安装"));
}

void TForm_Update::Button1Click()
{
    // Any height other than the short one, not just the tall one, becomes the short one.
    setOuterHeight(outerHeight() == ShortHeight ? TallHeight : ShortHeight);
}

void TForm_Update::Button2Click()
{
    // Also logged when no pass runs, as when the back button calls it.
    session_.abort();
    addLog(QStringLiteral("已中断下载;"));
}

void TForm_Update::addLog(const QString& entry)
{
    // The entry's own line break leaves the empty line after it.
    Memo1->appendPlainText(entry + QLatin1Char('\n'));
}

int TForm_Update::outerHeight() const
{
    return frameGeometry().height();
}

void TForm_Update::setOuterHeight(int height)
{
    // The frame's height is the outer height minus the client's: with a 30-pixel frame, 280 gives
    // a 250-pixel client. The width stays ClientWidth.
    int frame = frameGeometry().height() - geometry().height();
    setFixedSize(ClientWidth, height - frame);
}

void TForm_Update::goToPage(int index)
{
    // setCurrentIndex emits no change for the page already shown, so the handler is called
    // directly.
    if (Notebook_step->currentIndex() == index)
        Notebook_stepPageChanged();
    else
        Notebook_step->setCurrentIndex(index);
}
