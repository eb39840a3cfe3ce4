#include "mainwindow/qt_file_dialog_service.h"

#include "platform/dos_error.h"
#include "platform/machine.h"

#include <QApplication>
#include <QFileDialog>
#include <QUrl>

namespace vantrel::mainwindow {

namespace {

// A DOS pattern as a case-insensitive Qt wildcard: "*.ini" -> "*.[iI][nN][iI]".
QString caseInsensitive(const QString& pattern)
{
    if (pattern == QLatin1String("*.*"))
        return QStringLiteral("*");
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

QStringList qtNameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            continue;
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << caseInsensitive(pattern.trimmed());
        // The details are hidden in the dialog, so the caption shows as given.
        filters << parts[i] + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::string QtFileDialogService::showOpen(const services::FileOpenRequest& request)
{
    QString folder;
    try {
        folder = QString::fromStdString(machine_.resolve(request.initialFolder).string());
    } catch (const platform::DosError&) {
        folder = QString::fromStdString(machine_.driveFolder('c').string());
    }
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title), folder);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(qtNameFilters(request.filter));
    QList<QUrl> drives;
    for (const char drive : machine_.drives())
        drives << QUrl::fromLocalFile(QString::fromStdString(machine_.driveFolder(drive).string()));
    dialog.setSidebarUrls(drives);
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return machine_.toDosPath(dialog.selectedFiles().front().toStdString());
}

} // namespace vantrel::mainwindow
