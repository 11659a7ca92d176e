#include "app_path.h"
#include "deployment.h"
#include "form_update.h"
#include "gui/application.h"

#include <clocale>
#include <memory>

namespace {

int UpdaterMain(int argc, char** argv)
{
    Application application(argc, argv);
    // The progress figures follow the user's regional settings.
    std::setlocale(LC_ALL, "");
    auto form = std::make_unique<TForm_Update>(Deployment::defaults(), AppPath());
    application.setMainWindow(form.get());
    int status = application.run();
    // A failed installation has put back the files it replaced (when backup/ exists) and started
    // the program that tosk.ini's exe names (when it names one); whoever started the updater
    // learns of the failure here.
    return form->session().installFailed() && status == 0 ? 1 : status;
}

} // namespace

int main(int argc, char** argv)
{
    return UpdaterMain(argc, argv);
}
