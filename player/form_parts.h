#pragma once
#include "gui/handler_binding.h"
#include "player_pictures.h"
#include "skin/click_panel.h"
#include "skin/image_button.h"
#include "skin/image_panel.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

// Small pieces the three windows are built from.

// A font of the windows' design: a negative height is the character height in pixels. Families that
// Linux lacks fall back to a Chinese-capable font, so every caption renders.
QFont formFont(const QString& family, int height, bool bold = false);

// A plain panel of one colour; mouse presses on it stay with it and never reach the widget below.
QWidget* makePanel(QWidget* parent, const char* name, const QColor& color);
// The same panel acting as a button: it reports its clicks.
ClickPanel* makeClickPanel(QWidget* parent, const char* name, const QColor& color);

// An image button with its pictures and hint.
ImageButton* makeButton(QWidget* parent, const char* name, QRect place, const QString& hint,
                        const Pictures::ButtonSet& pictures);

// Whether a close request goes to the form's close query: once the application is terminating
// every window closes, and only the user's close requests are asked.
bool closeIsAsked();

// Answers a close request through the form's close query, a handler of the form guarded as its
// other handlers are.
template <class Form>
void answerCloseQuery(QCloseEvent* event, Form* form, void (Form::*query)(bool& canClose))
{
    bool canClose = true;
    if (closeIsAsked())
        runHandler(form, query, canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// A picture component.
ImagePanel* makePicture(QWidget* parent, const char* name, const QPixmap& picture,
                        ImagePanel::Mode mode = ImagePanel::Plain);
