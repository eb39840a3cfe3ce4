#include "mainwindow/qt_file_dialog_service.h"

#include "platform/confinement.h"
#include "platform/dos_error.h"
#include "platform/machine.h"
#include "services/messages.h"
#include "services/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vantrel::mainwindow {

namespace fs = std::filesystem;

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

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string driveRoot(char drive) { return std::string {upper(drive), ':', '\\'}; }

// The host folder of a DOS folder that lies on a drive and stays there.
QString hostFolder(const platform::Machine& machine, const std::string& dosFolder)
{
    if (!platform::staysOnItsDrive(machine, dosFolder))
        return {};
    try {
        const fs::path host = machine.resolve(dosFolder);
        std::error_code error;
        if (!fs::is_directory(host, error))
            return {};
        return QString::fromStdString(host.string());
    } catch (const platform::DosError&) {
        return {};
    }
}

// Where the dialog opens: the request's folder, else the root of C:, else
// the first drive there is.
QString startFolder(const platform::Machine& machine, const std::string& dosFolder)
{
    QString folder = hostFolder(machine, dosFolder);
    if (folder.isEmpty())
        folder = hostFolder(machine, "C:\\");
    for (const char drive : machine.drives()) {
        if (!folder.isEmpty())
            break;
        folder = hostFolder(machine, driveRoot(drive));
    }
    return folder;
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

MachineFileDialog::MachineFileDialog(platform::Machine& machine, services::MessageBoxService& boxes,
                                     const services::FileOpenRequest& request, QWidget* parent)
    : QFileDialog(parent, QString::fromStdString(request.title), startFolder(machine, request.initialFolder))
    , machine_(machine)
    , boxes_(boxes)
{
    setObjectName(QStringLiteral("CommonDialog1"));
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(qtNameFilters(request.filter));
    setSidebarUrls({});
    buildDosControls((request.flags & services::open_flags::ReadOnly) != 0);

    // Every way the dialog changes its folder passes here.
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &MachineFileDialog::folderShown);
    connect(this, &QFileDialog::directoryEntered, this, &MachineFileDialog::folderShown);
    const QString start = startFolder(machine_, request.initialFolder);
    setDirectory(start);
    folderShown(start);
    if (!request.fileName.empty() && fileNameEdit())
        fileNameEdit()->setText(QString::fromStdString(request.fileName));
}

void MachineFileDialog::buildDosControls(bool readOnlyBox)
{
    // "Look in:" names DOS folders; Qt's own box would name host folders,
    // and its history and the side bar lead to host folders too.
    lookIn_ = new QComboBox(this);
    lookIn_->setObjectName(QStringLiteral("dosLookIn"));
    if (auto* hostLookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        if (layout())
            delete layout()->replaceWidget(hostLookIn, lookIn_);
        hostLookIn->hide();
    }
    if (auto* label = findChild<QLabel*>(QStringLiteral("lookInLabel")))
        label->setBuddy(lookIn_);
    for (const char* name : {"backButton", "forwardButton", "sidebar"}) {
        if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name)))
            widget->hide();
    }
    // The completer would list host folders for a typed "/".
    if (QLineEdit* edit = fileNameEdit())
        edit->setCompleter(nullptr);
    // Qt greys Open for a name it cannot find among the host's files, which
    // a DOS name ("C:\WINDOWS\win.ini") often is: any typed name may be tried.
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        openButton_ = buttons->button(QDialogButtonBox::Open);
        if (openButton_)
            openButton_->installEventFilter(this);
    }
    connect(lookIn_, &QComboBox::activated, this,
            [this](int index) { goToDosFolder(lookIn_->itemData(index).toString().toStdString()); });

    if (!readOnlyBox)
        return;
    // Shown and ticked; what the user makes of it is not read.
    readOnly_ = new QCheckBox(QStringLiteral("Open as read-only"), this);
    readOnly_->setObjectName(QStringLiteral("readOnlyCheck"));
    readOnly_->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(readOnly_, grid->rowCount(), 1);
    else if (layout())
        layout()->addWidget(readOnly_);
}

bool MachineFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == openButton_ && event->type() == QEvent::EnabledChange && !openButton_->isEnabled()
        && !keepingOpenEnabled_ && fileNameEdit() && !fileNameEdit()->text().trimmed().isEmpty()) {
        keepingOpenEnabled_ = true;
        openButton_->setEnabled(true);
        keepingOpenEnabled_ = false;
    }
    return QFileDialog::eventFilter(watched, event);
}

QLineEdit* MachineFileDialog::fileNameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

std::string MachineFileDialog::currentFolder() const { return machine_.toDosPath(shownFolder_.toStdString()); }

QString MachineFileDialog::hostFolderOf(const std::string& dosFolder) const { return hostFolder(machine_, dosFolder); }

void MachineFileDialog::folderShown(const QString& folder)
{
    const std::string dos = machine_.toDosPath(folder.toStdString());
    if (!platform::isDrivePath(machine_, dos)) {
        // Above a drive's root, or through a link off the drive: back to
        // the folder shown before, once Qt has finished its own change.
        const QString back = shownFolder_.isEmpty() ? startFolder(machine_, "C:\\") : shownFolder_;
        if (!back.isEmpty() && back != folder)
            QTimer::singleShot(0, this, [this, back] { setDirectory(back); });
        return;
    }
    shownFolder_ = folder;
    showLookIn(dos);
    // A drive's root is as far up as the dialog goes.
    if (auto* up = findChild<QWidget*>(QStringLiteral("toParentButton")))
        up->setEnabled(dos.size() > 3);
}

void MachineFileDialog::showLookIn(const std::string& dosFolder)
{
    lookIn_->clear();
    int current = 0;
    for (const char drive : machine_.drives()) {
        std::string path = driveRoot(drive);
        lookIn_->addItem(QString::fromStdString(path), QString::fromStdString(path));
        if (upper(dosFolder[0]) != upper(drive))
            continue;
        current = lookIn_->count() - 1;
        // The folders from the drive's root down to the one shown.
        std::size_t from = 3;
        while (from < dosFolder.size()) {
            std::size_t end = dosFolder.find('\\', from);
            if (end == std::string::npos)
                end = dosFolder.size();
            path = dosFolder.substr(0, end);
            lookIn_->addItem(QString::fromStdString(path), QString::fromStdString(path));
            current = lookIn_->count() - 1;
            from = end + 1;
        }
    }
    lookIn_->setCurrentIndex(current);
}

void MachineFileDialog::goToDosFolder(const std::string& dosFolder)
{
    const QString host = hostFolderOf(dosFolder);
    if (!host.isEmpty())
        setDirectory(host);
}

void MachineFileDialog::accept()
{
    QLineEdit* edit = fileNameEdit();
    QString typed = edit ? edit->text().trimmed() : QString();
    if (typed.size() >= 2 && typed.startsWith(QLatin1Char('"')) && typed.endsWith(QLatin1Char('"')))
        typed = typed.mid(1, typed.size() - 2);
    if (typed.isEmpty())
        return;
    // A pattern shows the files it matches, as the type box does.
    if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'))) {
        if (auto* model = findChild<QFileSystemModel*>())
            model->setNameFilters({caseInsensitive(typed)});
        edit->clear();
        return;
    }

    // The name is a DOS name: from the drive's root, on a drive, or in the
    // folder shown.
    const std::string name = typed.toStdString();
    const std::string folder = currentFolder();
    std::string dos;
    if (name.size() >= 2 && name[1] == ':' && isLetter(name[0]))
        dos = name.size() == 2 ? name + '\\' : name;
    else if (name.front() == '\\' || name.front() == '/')
        dos = folder.substr(0, 2) + name;
    else
        dos = folder + (folder.back() == '\\' ? "" : "\\") + name;
    std::replace(dos.begin(), dos.end(), '/', '\\');

    std::string found;
    fs::path host;
    try {
        host = machine_.resolve(dos);
        found = machine_.toDosPath(host);
    } catch (const platform::DosError&) {
    }
    if (!found.empty() && platform::staysOnItsDrive(machine_, found)) {
        std::error_code error;
        if (fs::is_directory(host, error)) {
            setDirectory(QString::fromStdString(host.string()));
            edit->clear();
            return;
        }
        if (fs::is_regular_file(host, error)) {
            chosen_ = found;
            QDialog::accept();
            return;
        }
    }
    boxes_.show(services::messageBox(services::MessageId::FileNotFound, {dos}));
}

std::string QtFileDialogService::showOpen(const services::FileOpenRequest& request)
{
    MachineFileDialog dialog(machine_, boxes_, request, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosenFile();
}

} // namespace vantrel::mainwindow
