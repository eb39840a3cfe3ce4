/*
 * Factory functions that create a named control under a parent, give it an optional tool tip and
 * place it from twip coordinates. Each applies the few settings its kind needs and returns the
 * widget, which the parent owns.
 */
#include "mainwindow/controls.h"

#include "look/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace vantrel::mainwindow {

using look::setTwipsGeometry;

namespace {

// Shared by every maker; it returns the same pointer so callers can go on configuring the typed
// widget.
template <typename W> W* placed(W* widget, const char* name, const QString& toolTip, Place place)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!toolTip.isEmpty())
        widget->setToolTip(toolTip);
    // A button from buttonAt(x) is 975 by 375 twips, which rounds to 65 by 25 pixels.
    setTwipsGeometry(widget, place.x, place.y, place.width, place.height);
    return widget;
}

} // namespace

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, const QString& toolTip, Place place)
{
    auto* button = placed(new QPushButton(text, parent), name, toolTip, place);
    // Otherwise a focused button inside a dialog becomes the default and takes the Return key.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text, const QString& toolTip, Place place)
{
    return placed(new QCheckBox(text, parent), name, toolTip, place);
}

QRadioButton* makeOptionButton(QWidget* parent, const char* name, const QString& text, const QString& toolTip,
                               Place place)
{
    return placed(new QRadioButton(text, parent), name, toolTip, place);
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& title, Place place)
{
    return placed(new QGroupBox(title, parent), name, {}, place);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, Place place)
{
    return placed(new QLabel(text, parent), name, {}, place);
}

QListWidget* makeList(QWidget* parent, const char* name, const QString& toolTip, Place place)
{
    auto* list = placed(new QListWidget(parent), name, toolTip, place);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QProgressBar* makeProgressBar(QWidget* parent, const char* name, int maximum, Place place)
{
    auto* bar = placed(new QProgressBar(parent), name, {}, place);
    // A maximum of zero gives Qt's busy indicator rather than a filling bar.
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

} // namespace vantrel::mainwindow
