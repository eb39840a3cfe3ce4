// main-window-screenshot PROGRAM DATE OUTPUT.png
//
// The picture of the main window that the package ships: on the machine
// that PROGRAM (the vantrel of a machine's program folder) belongs to, two
// configurations are saved through the command line, dated DATE (MM-DD-YYYY,
// the release's, so that every build of a release draws the same picture),
// then the main window opens as the program opens it, on its Save tab, and
// is grabbed. Meant for a new machine, on the offscreen platform.
//
// Nobody is there to answer a message box: one that shows means the picture
// would not be the window a user meets, and the tool fails.
#include "catalogue/catalogue.h"
#include "cli/command_line.h"
#include "look/windows95_look.h"
#include "mainwindow/help_window.h"
#include "mainwindow/main_window.h"
#include "platform/machine_root.h"
#include "services/file_dialog.h"
#include "services/hosted_program.h"
#include "services/message_box.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

class RefusedBoxes final : public services::MessageBoxService {
public:
    services::MessageAnswer show(const services::MessageBoxRequest& request) override
    {
        std::cerr << "main-window-screenshot: a message box showed: " << request.title << ": " << request.text << '\n';
        shown_ = true;
        switch (request.buttons) {
        case services::MessageButtons::Ok: return services::MessageAnswer::Ok;
        case services::MessageButtons::YesNo: return services::MessageAnswer::No;
        case services::MessageButtons::AbortRetryIgnore: return services::MessageAnswer::Abort;
        default: return services::MessageAnswer::Cancel;
        }
    }
    bool shown() const { return shown_; }

private:
    bool shown_ = false;
};

class RefusedFileDialog final : public services::FileDialogService {
public:
    std::string showOpen(const services::FileOpenRequest&) override
    {
        std::cerr << "main-window-screenshot: a file dialog showed\n";
        shown_ = true;
        return {};
    }
    bool shown() const { return shown_; }

private:
    bool shown_ = false;
};

// The configurations the picture shows: a slot, its description.
const std::vector<std::pair<std::string, std::string>> kSaves {{"1", "BeforeDriver"}, {"2", "Office97"}};

bool saveConfigurations(const std::filesystem::path& program, const std::string& date)
{
    cli::CommandLineHooks hooks;
    hooks.today = [date] { return date; };
    for (const auto& [slot, description] : kSaves) {
        std::ostringstream out;
        std::ostringstream err;
        if (cli::runCommandLine({"save", slot, description}, program, out, err, hooks) != 0) {
            std::cerr << "main-window-screenshot: the save of configuration " << slot << " failed:\n" << err.str();
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: main-window-screenshot PROGRAM DATE OUTPUT.png\n";
        return 2;
    }
    const std::filesystem::path programFile = argv[1];
    const std::string date = argv[2];
    const QString output = QString::fromLocal8Bit(argv[3]);
    if (!std::regex_match(date, std::regex("[0-9]{2}-[0-9]{2}-[0-9]{4}"))) {
        std::cerr << "main-window-screenshot: DATE is MM-DD-YYYY, not " << date << '\n';
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (!saveConfigurations(programFile, date))
        return 1;

    QApplication application(argc, argv);
    look::applyWindows95Look(application);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/vantrel_32.png")));

    std::filesystem::path root;
    try {
        root = platform::openMachineRoot(programFile);
    } catch (const std::exception& e) {
        std::cerr << "main-window-screenshot: " << e.what() << '\n';
        return 1;
    }
    services::HostedProgram program(root, programFile.parent_path());
    RefusedBoxes boxes;
    RefusedFileDialog fileDialog;
    services::ProgramServices& services = program.connect(boxes, fileDialog);
    mainwindow::QtHelpService help(program.programFolder());
    catalogue::Catalogue catalogue(services, [date] { return date; });

    mainwindow::MainWindowHooks hooks;
    hooks.programFolder = program.programFolder();
    hooks.dosPathOf = [&program](const std::filesystem::path& host) { return program.machine().toDosPath(host); };
    hooks.terminate = [] { std::_Exit(1); };
    hooks.closed = [] {};

    mainwindow::MainWindow window(services, catalogue, help, hooks);
    if (!window.load() || boxes.shown() || fileDialog.shown()) {
        std::cerr << "main-window-screenshot: the main window did not load as it does for a user\n";
        return 1;
    }
    window.show();
    QApplication::processEvents();
    const QImage picture = window.grab().toImage();
    if (picture.isNull() || !picture.save(output, "PNG")) {
        std::cerr << "main-window-screenshot: cannot write " << output.toStdString() << '\n';
        return 1;
    }
    return 0;
}
