/*
 * Turns a program message request into a Qt message box and turns the button clicked back into the
 * program's answer. buttonsOf pairs each Qt standard button with its answer, in the order shown;
 * iconOf picks the box's icon. show builds the box, adds those buttons, sets the default one and
 * matches the result of exec against the pairs.
 */
#include "mainwindow/qt_message_box_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace vantrel::mainwindow {

using services::MessageAnswer;
using services::MessageButtons;
using services::MessageIcon;

namespace {

struct ButtonChoice {
    QMessageBox::StandardButton button;
    MessageAnswer answer;
};

std::vector<ButtonChoice> buttonsOf(MessageButtons buttons)
{
    using B = QMessageBox;
    using A = MessageAnswer;
    switch (buttons) {
    case MessageButtons::Ok: return {{B::Ok, A::Ok}};
    case MessageButtons::OkCancel: return {{B::Ok, A::Ok}, {B::Cancel, A::Cancel}};
    case MessageButtons::AbortRetryIgnore: return {{B::Abort, A::Abort}, {B::Retry, A::Retry}, {B::Ignore, A::Ignore}};
    case MessageButtons::YesNoCancel: return {{B::Yes, A::Yes}, {B::No, A::No}, {B::Cancel, A::Cancel}};
    case MessageButtons::YesNo: return {{B::Yes, A::Yes}, {B::No, A::No}};
    case MessageButtons::RetryCancel: return {{B::Retry, A::Retry}, {B::Cancel, A::Cancel}};
    }
    // A value outside the switch gets a single Ok button, so the list is never empty.
    return {{B::Ok, A::Ok}};
}

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageAnswer QtMessageBoxService::show(const services::MessageBoxRequest& request)
{
    // The program breaks its lines with single carriage returns.
    QString text = QString::fromStdString(request.text);
    text.replace(QLatin1Char(services::CR), QLatin1Char('\n'));

    QMessageBox box(iconOf(request.icon), QString::fromStdString(request.title), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("MessageBox"));
    const auto choices = buttonsOf(request.buttons);
    for (const auto& choice : choices)
        box.addButton(choice.button);
    // The default is taken as a position in the button list, capped at the last one: a default of
    // 2 with YesNo picks No.
    const auto defaultIndex = std::min(static_cast<std::size_t>(request.defaultButton), choices.size() - 1);
    box.setDefaultButton(choices[defaultIndex].button);
    // For standard buttons, exec returns the clicked button's StandardButton value, which is
    // compared with each pair below.
    const int clicked = box.exec();
    for (const auto& choice : choices) {
        if (clicked == choice.button)
            return choice.answer;
    }
    // Closed without a button (Esc where the box allows it).
    return choices.size() == 1 ? choices.front().answer : MessageAnswer::Cancel;
}

} // namespace vantrel::mainwindow
