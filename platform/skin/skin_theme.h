#pragma once
#include <QColor>
#include <string>
#include <vector>

// A skin theme: it names a skin file that is looked for in the program's folder. A skin file is a
// text of "name=#rrggbb" lines that recolours the skinned frame (title, caption, border, button);
// when no file is found, or a name is missing or malformed, the built-in look stays.
class SkinTheme
{
public:
    enum Role { Title, Caption, Border, Button };

    // Looks for fileName in each folder in turn (each ending in "/"); by default the folder of the
    // running program.
    explicit SkinTheme(std::string fileName, std::vector<std::string> folders = {});

    const std::string& fileName() const { return fileName_; }
    // The skin file found, empty when none.
    const std::string& path() const { return path_; }
    bool loaded() const { return !path_.empty(); }

    QColor color(Role role) const;

    // The built-in look.
    static QColor builtIn(Role role);

private:
    std::string fileName_;
    std::string path_;
    QColor colors_[4];
};
