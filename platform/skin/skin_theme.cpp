/*
 * Starts every role at its built-in colour, then takes the first folder that holds a regular file
 * of the given name and overrides roles from that file's name=colour lines. A file that is missing
 * or cannot be opened leaves all built-in colours in place. Names are matched after trimming and
 * lowercasing, so "Title = #112233" sets the title colour.
 */
#include "skin_theme.h"

#include "app_path.h"

#include <QFile>
#include <filesystem>

namespace {

const char* roleName(SkinTheme::Role role)
{
    switch (role) {
    case SkinTheme::Title:
        return "title";
    case SkinTheme::Caption:
        return "caption";
    case SkinTheme::Border:
        return "border";
    case SkinTheme::Button:
        return "button";
    }
    return "";
}

} // namespace

SkinTheme::SkinTheme(std::string fileName, std::vector<std::string> folders)
    : fileName_(std::move(fileName))
{
    for (Role r : {Title, Caption, Border, Button})
        colors_[r] = builtIn(r);
    if (folders.empty())
        folders.push_back(AppPath());
    for (const auto& folder : folders) {
        std::error_code ec;
        std::string candidate = folder + fileName_;
        // The error_code overload makes a missing or unreadable folder count as holding no file
        // instead of throwing.
        if (std::filesystem::is_regular_file(candidate, ec)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty())
        return;
    QFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        int eq = line.indexOf('=');
        // Skips lines with no '=' and lines that begin with one, so every name has at least one
        // character.
        if (eq <= 0)
            continue;
        QString name = line.left(eq).trimmed().toLower();
        QColor value = QColor::fromString(line.mid(eq + 1).trimmed());
        // An invalid colour leaves the role as it was, and a later valid line for the same name
        // replaces an earlier one.
        for (Role r : {Title, Caption, Border, Button})
            if (name == QLatin1String(roleName(r)) && value.isValid())
                colors_[r] = value;
    }
}

QColor SkinTheme::color(Role role) const
{
    return colors_[role];
}

QColor SkinTheme::builtIn(Role role)
{
    switch (role) {
    case Title:
        return QColor(34, 38, 44);
    case Caption:
        return QColor(255, 255, 255);
    case Border:
        return QColor(16, 18, 21);
    case Button:
        return QColor(196, 202, 210);
    }
    return QColor();
}
