#pragma once
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClientSocket;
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
// next, log and abort buttons sit below the pages, the log below them.
class TForm_Update : public QWidget
{
    Q_OBJECT
public:
    // appPath is the updater's folder (tosk.ini, update/, backup/), ending in "/"; the
    // deployment gives the web domain of the caption and the publisher's key that every
    // downloaded file is verified with before it is installed.
    TForm_Update(const Deployment& deployment, std::string appPath);
    ~TForm_Update() override;

    QLabel* Image1 = nullptr;
    QStackedWidget* Notebook_step = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* ListBox_servers = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edt_url = nullptr;
    QLabel* Label3 = nullptr;
    QTableWidget* ListView_files = nullptr;
    QLabel* Label4 = nullptr;
    QProgressBar* Gauge_process = nullptr;
    QPushButton* btn_pre = nullptr;
    QPushButton* btn_next = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    // State images of ListView_files: 0 hourglass, 1 green tick, 2 red cross, 3 information.
    QList<QIcon> ImageList;
    std::unique_ptr<HttpClient> HTTPFiles;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void Notebook_stepPageChanged();
    void ListBox_serversClick();
    void btn_preClick();
    void btn_nextClick();
    void Button1Click();
    void Button2Click();

    // Adds an entry to the log as a line of its own, followed by an empty line.
    void AddLog(const QString& entry);

    // The height of the window with its frame.
    int outerHeight() const;
    void setOuterHeight(int height);

    // From the start of a download pass to its clean-up: while it runs, the next button stays
    // disabled and a close asks first.
    bool passRuns() const { return PassRuns; }
    void setPassRuns(bool runs) { PassRuns = runs; }
    // Set when the window closed while a pass ran: the pass must stop and leave the window be.
    bool closedDuringPass() const { return ClosedDuringPass; }

    const std::string& appPath() const { return AppPath; }
    const std::string& subSysName() const { return SubSysName; }
    std::uint8_t canInstall() const { return CanInstall; }
    std::uint8_t abortFlag() const { return AbortFlag; }
    std::uint8_t hasRange() const { return HasRange; }
    // The entries of the latest update description; empty after the window closed.
    std::vector<std::string> fileList() const
    {
        return FileList ? *FileList : std::vector<std::string>();
    }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend bool DownloadFile(const std::string& address, const std::string& localPath);

    void buildComponents(const Deployment& deployment);
    // Fetches the update description from the server in Edt_url, saves it as update/update.ini
    // and reads its entries into FileList. False after a failure, which it has shown in a box.
    bool FetchUpdateInfo();
    // The two branches of the next button.
    void downloadPass();
    void install();
    // Downloads one entry for the pass and verifies it; true when it may be installed.
    bool fetchEntry(int row, const std::string& entry, const std::string& dateTime,
                    const std::string& signature, const std::string& address,
                    const std::string& localPath);
    // A row of ListView_files with its caption and two empty sub-items.
    void addRow(const QString& caption);
    // image -1 takes the state image off.
    void setStateImage(int row, int image);
    void setSubItem(int row, int column, const QString& text);
    // Marks a file that failed the publisher's verification, in the list and in the log.
    void refuseFile(int row, const std::string& entry);
    // Shows page index; the page-change handler runs also when that page already shows.
    void goToPage(int index);

    std::string AppPath;
    std::string SubSysName;
    std::unique_ptr<std::vector<std::string>> FileList;
    ::ClientSocket* ClientSocket = nullptr;
    std::string RemotePath;
    std::string RemoteHost;
    std::uint8_t HasRange = 0;
    std::uint8_t AbortFlag = 0;
    std::uint8_t CanInstall = 0;

    bool PassRuns = false;
    bool ClosedDuringPass = false;
    std::string appPathGiven_;
    std::string publisherKey_;
};

// The last-write time of the file name (not a folder) as local time on the MS-DOS two-second grid;
// false when there is no such file.
bool GetFileDateTime(const std::string& name, QDateTime& dateTime);

// The wizard's single instance; the downloader reaches the window through it.
extern TForm_Update* Form_Update;
