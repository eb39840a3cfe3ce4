// vantrel: the configuration safe. The splash window shows for four seconds,
// then the main window (put together while the splash showed) loads, checks
// its components and settings, and opens on the Save tab. With arguments it runs one command without a window (no
// display needed) and exits with its code.
//
// VANTREL_SPLASH_MS, when it holds a number of 0 or more, is how long the
// splash shows in milliseconds instead; the benchmarks use it to measure the
// start-up without waiting four seconds.
#include "catalogue/catalogue.h"
#include "catalogue/configuration_slot.h"
#include "cli/command_line.h"
#include "look/windows95_look.h"
#include "mainwindow/help_window.h"
#include "mainwindow/main_window.h"
#include "mainwindow/qt_file_dialog_service.h"
#include "mainwindow/qt_message_box_service.h"
#include "mainwindow/splash_window.h"
#include "mainwindow/window_start.h"
#include "platform/environment_number.h"
#include "platform/machine_root.h"
#include "services/hosted_program.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Without a display Qt ends the program with an abort and a hint to
// reinstall it; the user is better served by one line that says what is
// missing and where the command line is.
void noDisplay(const std::string& why)
{
    std::cerr << "vantrel: no display to show the window on (" << why
              << "); without a window, vantrel works by commands: vantrel --help\n";
    std::_Exit(1);
}

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// What Qt says while it connects to the display is held back: when it
// fails, the one line above stands alone.
std::vector<std::string>& heldMessages()
{
    static std::vector<std::string> held;
    return held;
}

void holdStartMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        noDisplay(environmentSet("DISPLAY") ? std::string("cannot connect to ") + std::getenv("DISPLAY")
                                            : std::string("the platform plugin cannot start"));
    heldMessages().push_back(message.toStdString());
}

int splashMilliseconds()
{
    return vantrel::platform::environmentNumber("VANTREL_SPLASH_MS")
        .value_or(vantrel::mainwindow::SplashWindow::kShowMilliseconds);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;
    // A command: before any Qt, which would want a display.
    if (argc > 1)
        return cli::runCommandLine(std::vector<std::string>(argv + 1, argv + argc), platform::runningProgramFile(),
                                   std::cout, std::cerr);

    if (!environmentSet("QT_QPA_PLATFORM") && !environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY"))
        noDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    const QtMessageHandler qtHandler = qInstallMessageHandler(holdStartMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const auto& message : heldMessages())
        std::cerr << message << '\n';
    heldMessages().clear();
    look::applyWindows95Look(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vantrel_32.png")));
    QApplication::setQuitOnLastWindowClosed(false);

    const std::filesystem::path programFile = platform::runningProgramFile();
    std::filesystem::path root;
    try {
        const auto opened = platform::openMachine(programFile, platform::MachineCreation::DefaultWhenMissing);
        root = opened.root;
        if (opened.created)
            std::cerr << "vantrel: created the hosted machine " << root.string() << '\n';
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Vantrel"), QString::fromStdString(e.what()));
        return 1;
    }

    services::HostedProgram program(root, programFile.parent_path());
    mainwindow::QtMessageBoxService boxes;
    mainwindow::QtFileDialogService fileDialog(program.machine(), boxes);
    services::ProgramServices& services = program.connect(boxes, fileDialog);
    mainwindow::QtHelpService help(program.programFolder());
    catalogue::Catalogue catalogue(services, catalogue::systemDate);

    mainwindow::MainWindowHooks hooks;
    hooks.programFolder = program.programFolder();
    hooks.dosPathOf = [&program](const std::filesystem::path& host) { return program.machine().toDosPath(host); };
    // TermProg: the program ends there and then, as an End statement does.
    hooks.terminate = [] { std::_Exit(0); };
    hooks.closed = [] { QApplication::quit(); };

    mainwindow::WindowStart start(services, catalogue, help, std::move(hooks), splashMilliseconds());
    start.begin();
    return QApplication::exec();
}
