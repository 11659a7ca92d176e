#pragma once
// Finds a window's component by its object name, as a user finds it by what it shows.
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// The descendant of parent called name, of type T; a missing one fails the test that asks.
template <typename T = QWidget> T* named(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        throw std::runtime_error(std::string("no component ") + name + " in " +
                                 parent->objectName().toStdString());
    return child;
}
