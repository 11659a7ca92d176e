#pragma once
#include "installation.h"
#include "update_entry.h"
#include "update_session.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DownloadSocket;
class HttpClient;
struct Deployment;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QStackedWidget;
class QTableWidget;

// The update wizard. Page 0 chooses the update server from tosk.ini (or takes a typed address);
// page 1 lists the files of the update with their state while a download pass runs. The back,
// next, log and abort buttons sit below the pages, the log below them. The run itself (the
// entries, the passes, the abort, the installation) is the session's: the window shows it and
// hands it the clicks.
class TForm_Update : public QWidget
{
    Q_OBJECT
public:
    // appPath is the updater's folder (tosk.ini, update/, backup/), ending in "/"; the
    // deployment gives the web domain of the caption and the publisher's key that every
    // downloaded file is verified with before it is installed. Downloads, and the description's
    // connections to port 80, go to downloadPort (tests give their server's).
    // installHook sees the installation's points (a test of its recovery stops there). waits
    // bound every wait on the update server.
    TForm_Update(const Deployment& deployment, std::string appPath, int downloadPort = 80,
                 InstallHook installHook = {}, const UpdaterWaits& waits = {});
    ~TForm_Update() override;

    // The picture left of the pages: a globe with an arrow curving into a desktop computer.
    QLabel* Image1 = nullptr;
    // The wizard's two pages: 0 "Default", the server choice; 1 "nextpage", the progress.
    QStackedWidget* Notebook_step = nullptr;
    // Page 0: the caption "选择升级服务器：" above the server list.
    QLabel* Label1 = nullptr;
    // Page 0: the server names of tosk.ini's section update; a click puts the address in Edt_url.
    QListWidget* ListBox_servers = nullptr;
    // Page 0: the frame round the address box and its caption.
    QGroupBox* GroupBox1 = nullptr;
    // Page 0: the caption "服务器地址：" of the address box.
    QLabel* Label2 = nullptr;
    // Page 0: the address of the chosen update server, which the user may edit.
    QLineEdit* Edt_url = nullptr;
    // Page 1: the caption "升级进度：" above the file list.
    QLabel* Label3 = nullptr;
    // Page 1: one row per file of the update description: name, date, local state.
    QTableWidget* ListView_files = nullptr;
    // Page 1: the byte counts of the transfer in progress ("下载数据量：" before the first).
    QLabel* Label4 = nullptr;
    // Page 1: the part of the current file received so far.
    QProgressBar* Gauge_process = nullptr;
    // "上一步", back: aborts the file in progress and shows the server choice.
    QPushButton* btn_pre = nullptr;
    // "下一步", next: a download pass, or the installation once it shows "完成升级". Its caption
    // carries the wizard's state.
    QPushButton* btn_next = nullptr;
    // "升级日志", the log button: shows or hides the log below the buttons.
    QPushButton* Button1 = nullptr;
    // "中断下载", the abort button: ends the file in progress; enabled only while a pass runs.
    QPushButton* Button2 = nullptr;
    // The log: every entry is followed by an empty line.
    QPlainTextEdit* Memo1 = nullptr;
    // State images of ListView_files: 0 hourglass, 1 green tick, 2 red cross, 3 information.
    QList<QIcon> ImageList;
    // Fetches the update description within the waits' limits (read time-out 5000 ms).
    std::unique_ptr<HttpClient> HTTPFiles;

    // Reads tosk.ini, fills the server list and the address box.
    void FormCreate();
    // Gives the input focus to the next button.
    void FormShow();
    // Every activation sets the short height, which hides the log.
    void FormActivate();
    // While a pass runs, asks whether to close.
    void FormCloseQuery(bool& CanClose);
    // Disconnects the HTTP client and releases the session's entries; a pass in progress stops.
    void FormClose();
    // Page 0 disables the back button and resets the next button; page 1 enables back.
    void Notebook_stepPageChanged();
    // Puts the selected server's address from tosk.ini into Edt_url.
    void ListBox_serversClick();
    // The abort action, then back to the server choice.
    void btn_preClick();
    // "完成升级": the installation; any other caption: a download pass.
    void btn_nextClick();
    // The log button: the short height becomes the tall one, any other the short one.
    void Button1Click();
    // The abort action: no installation until a pass succeeds again; the file in progress ends.
    void Button2Click();

    // The height of the window with its frame.
    int outerHeight() const;
    void setOuterHeight(int height);

    // The updater's run that the window shows.
    const UpdateSession& session() const { return session_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The pass's view of the window: rows, log and progress.
    class PassView;

    void buildComponents(const Deployment& deployment);
    // Binds the components' events to the handlers.
    void bindHandlers();
    // Fetches the update description from the server in Edt_url, saves it as update/update.ini
    // and reads its entries into the session, handling the window's messages while it waits,
    // with the next button disabled. False after a failure, which it has shown in a box, and
    // when the window closed meanwhile.
    bool FetchUpdateInfo();
    // The two branches of the next button.
    void downloadPass();
    void install();
    // Adds an entry to the log as a line of its own, followed by an empty line.
    void addLog(const QString& entry);
    // A row of ListView_files with its caption and two empty sub-items.
    void addRow(const QString& caption);
    // image -1 takes the state image off.
    void setStateImage(int row, int image);
    void setSubItem(int row, int column, const QString& text);
    // Marks a file that failed the publisher's verification, in the list and in the log.
    void refuseFile(int row, const UpdateEntry& entry);
    // Says in the log and in a message box which files the release still lacks.
    void reportMissingFiles(const InstallOutcome& outcome, const std::vector<UpdateEntry>& entries);
    // Says in the log and in a message box which file stopped the installation.
    void reportInstallFailure(const InstallOutcome& outcome,
                              const std::vector<UpdateEntry>& entries);
    // Shows page index; the page-change handler runs also when that page already shows.
    void goToPage(int index);

    UpdateSession session_;
    // The blocking socket every download runs over; it belongs to the application object.
    DownloadSocket* ClientSocket = nullptr;
};

// The text of Label4 during a transfer: the length of the part the server announced and the
// bytes of it received so far, with the locale's thousands separator.
QString progressText(std::int32_t partSize, std::int32_t recvSize);

// The wizard's single instance.
extern TForm_Update* Form_Update;
