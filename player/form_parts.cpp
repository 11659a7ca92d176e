/*
 * Builds the widgets the windows share. Each make function creates its widget under parent, which
 * owns it, sets its object name and applies its look. closeIsAsked is what answerCloseQuery
 * consults before running a form's close query.
 */
#include "form_parts.h"

#include "gui/application.h"

QFont formFont(const QString& family, int height, bool bold)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    // The sign is dropped, so -11 and 11 both give 11-pixel text.
    f.setPixelSize(height < 0 ? -height : height);
    f.setBold(bold);
    return f;
}

QWidget* makePanel(QWidget* parent, const char* name, const QColor& color)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    // Presses on the panel are not propagated to its parent widget.
    w->setAttribute(Qt::WA_NoMousePropagation);
    return w;
}

ClickPanel* makeClickPanel(QWidget* parent, const char* name, const QColor& color)
{
    auto* p = new ClickPanel(parent, color);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

ImagePanel* makePicture(QWidget* parent, const char* name, const QPixmap& picture,
                        ImagePanel::Mode mode)
{
    auto* p = new ImagePanel(parent, mode);
    p->setObjectName(QString::fromLatin1(name));
    p->setPicture(picture);
    return p;
}

ImageButton* makeButton(QWidget* parent, const char* name, QRect place, const QString& hint,
                        const Pictures::ButtonSet& pictures)
{
    auto* b = new ImageButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(place);
    b->setHint(hint);
    Pictures::apply(b, pictures);
    return b;
}

bool closeIsAsked()
{
    // Without an application object every close is asked. Once the application reports it is
    // terminating, closes pass without the query.
    return !(Application::instance() && Application::instance()->terminated());
}
