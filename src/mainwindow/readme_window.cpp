/*
 * Builds the fixed-size Readme dialog: a read-only text browser, filled once in the constructor
 * from the readme file in the program folder, and a Close button that closes the dialog. Sizes are
 * given in twips and turned into pixels by the look helpers, and the dialog is centred on the
 * screen each time it shows.
 */
#include "mainwindow/readme_window.h"

#include "look/screen_centre.h"
#include "look/twips.h"
#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"
#include "platform/host_files.h"

#include <QPushButton>
#include <QTextBrowser>

namespace vantrel::mainwindow {

using look::centreOnScreen;
using look::kFrameHeight;
using look::kFrameWidth;
using look::px;
using look::setTwipsGeometry;

namespace {

// The readme as the viewer shows it, or one line saying why it cannot.
QString readmeText(const std::filesystem::path& path)
{
    // Reads the file, converts it from Windows-1252 to UTF-8 and returns it. A DosError becomes a
    // one-line message instead, so the dialog always opens with some text.
    try {
        QString text = QString::fromStdString(platform::ansiToUtf8(platform::readHostFile(path)));
        // CRLF pairs must go first: replacing lone CRs first would turn each pair into two line
        // breaks. For example, "a\r\nb\rc" becomes "a\nb\nc".
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    } catch (const platform::DosError& error) {
        return QStringLiteral("The file %1 cannot be read: %2.")
            .arg(QString::fromStdString(path.string()),
                 QString::fromUtf8(error.description().data(), static_cast<qsizetype>(error.description().size())));
    }
}

} // namespace

ReadmeWindow::ReadmeWindow(const std::filesystem::path& programFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Readme"));
    setWindowTitle(QStringLiteral("Readme"));
    // The form's size counts the window frame, while setFixedSize sets the inner area, so the
    // frame is taken off here.
    setFixedSize(px(kFormWidth) - kFrameWidth, px(kFormHeight) - kFrameHeight);

    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("RichTextBox1"));
    text->setReadOnly(true);
    // Links in the text are shown but not followed when clicked.
    text->setOpenLinks(false);
    setTwipsGeometry(text, kTextLeft, kTextTop, kTextWidth, kTextHeight);
    // Plain text, so nothing in the file is read as markup.
    text->setPlainText(readmeText(programFolder / kReadmeFile));

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setDefault(true);
    setTwipsGeometry(close, kCloseLeft, kCloseTop, kCloseWidth, kCloseHeight);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void ReadmeWindow::showEvent(QShowEvent* event)
{
    // Centres by the outer size in twips, frame included, rather than by the inner fixed size.
    centreOnScreen(this, QSize(px(kFormWidth), px(kFormHeight)));
    QDialog::showEvent(event);
}

} // namespace vantrel::mainwindow
