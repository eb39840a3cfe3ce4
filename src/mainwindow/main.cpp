// vantrel: the configuration safe. The splash window shows for four seconds,
// then the main window loads, checks its components and settings, and opens
// on the Save tab. With arguments it runs one command without a window (no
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
#include "platform/environment_number.h"
#include "platform/hosted_directory_search.h"
#include "platform/hosted_file_system.h"
#include "platform/machine.h"
#include "platform/machine_root.h"
#include "platform/registry.h"
#include "services/program_services.h"
#include "services/short_names.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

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

    QApplication application(argc, argv);
    mainwindow::applyWindows95Look(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vantrel_32.png")));
    QApplication::setQuitOnLastWindowClosed(false);

    const std::filesystem::path programFile = platform::runningProgramFile();
    std::filesystem::path root;
    try {
        root = platform::openMachineRoot(programFile);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Vantrel"), QString::fromStdString(e.what()));
        return 1;
    }

    platform::Machine machine(root);
    platform::HostedFileSystem files(machine);
    platform::HostedDirectorySearch search(machine);
    platform::Registry registry(root);
    mainwindow::QtMessageBoxService boxes;
    mainwindow::QtFileDialogService fileDialog(machine, boxes);
    services::ShortPathNames shortNames(search, boxes);
    services::ProgramServices services {machine,
                                        files,
                                        search,
                                        registry,
                                        boxes,
                                        fileDialog,
                                        shortNames,
                                        machine.toDosPath(programFile.parent_path()),
                                        programFile.parent_path()};
    mainwindow::QtHelpService help(programFile.parent_path());
    catalogue::Catalogue catalogue(services, catalogue::systemDate);

    mainwindow::MainWindowHooks hooks;
    hooks.programFolder = programFile.parent_path();
    hooks.dosPathOf = [&machine](const std::filesystem::path& host) { return machine.toDosPath(host); };
    // TermProg: the program ends there and then, as an End statement does.
    hooks.terminate = [] { std::_Exit(0); };
    hooks.closed = [] { QApplication::quit(); };

    std::unique_ptr<mainwindow::MainWindow> form1;
    mainwindow::SplashWindow splash;
    splash.timer()->setInterval(splashMilliseconds());
    QObject::connect(&splash, &mainwindow::SplashWindow::timeUp, [&] {
        splash.close();
        form1 = std::make_unique<mainwindow::MainWindow>(services, catalogue, help, hooks);
        if (form1->load())
            form1->show();
    });
    splash.show();
    return QApplication::exec();
}
