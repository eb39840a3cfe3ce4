/*
 * Renders parsed help topics as HTML in a non-modal window with Contents, Back and Close buttons.
 * HelpWindow loads the file once in its constructor; a load error is shown as plain text, and
 * topic requests are then ignored. Links carry help:NUMBER URLs that come back through
 * anchorClicked to showTopic, which records the previous topic for Back. QtHelpService creates the
 * window on first use and moves it under an active modal dialog.
 */
#include "mainwindow/help_window.h"

#include "look/twips.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace vantrel::mainwindow {

using look::kFrameHeight;
using look::kFrameWidth;
using look::px;

namespace {

// Outer size when first shown; the window can be resized.
constexpr int kWindowWidth = 7500;
constexpr int kWindowHeight = 6600;

// Links point at "help:NUMBER".
constexpr auto kLinkScheme = "help";

QString html(const std::string& utf8) { return QString::fromStdString(utf8).toHtmlEscaped(); }

// A link span becomes <a href="help:1034">text</a>; the text is escaped so that angle brackets or
// ampersands in the file show literally.
QString spansHtml(const std::vector<HelpSpan>& spans)
{
    QString out;
    for (const auto& span : spans) {
        if (span.link)
            out += QStringLiteral("<a href=\"%1:%2\">%3</a>")
                       .arg(QLatin1String(kLinkScheme))
                       .arg(*span.link)
                       .arg(html(span.text));
        else
            out += html(span.text);
    }
    return out;
}

QString topicHtml(const HelpTopic& topic)
{
    QString out = QStringLiteral("<h3>%1</h3>").arg(html(topic.title));
    bool inList = false;
    for (const auto& paragraph : topic.paragraphs) {
        const bool item = paragraph.kind == HelpParagraph::Kind::Item;
        // Lists open at the first item and close at the first paragraph that is not one: Text,
        // Item, Item, Heading gives <p>, <ul><li><li></ul>, <h4>.
        if (item != inList)
            out += item ? QStringLiteral("<ul>") : QStringLiteral("</ul>");
        inList = item;
        const QString text = spansHtml(paragraph.spans);
        switch (paragraph.kind) {
        case HelpParagraph::Kind::Text: out += QStringLiteral("<p>%1</p>").arg(text); break;
        case HelpParagraph::Kind::Heading: out += QStringLiteral("<h4>%1</h4>").arg(text); break;
        case HelpParagraph::Kind::Item: out += QStringLiteral("<li>%1</li>").arg(text); break;
        }
    }
    if (inList)
        out += QStringLiteral("</ul>");
    return out;
}

QPushButton* button(const char* caption, QWidget* parent)
{
    auto* push = new QPushButton(QString::fromLatin1(caption), parent);
    push->setObjectName(QString::fromLatin1(caption));
    // Return belongs to the links of the topic, not to a button.
    push->setAutoDefault(false);
    return push;
}

// Whether `widget` is `ancestor` or lies in one of its windows, however deep.
bool isOwnedBy(const QWidget* widget, const QWidget* ancestor)
{
    for (; widget; widget = widget->parentWidget()) {
        if (widget == ancestor)
            return true;
    }
    return false;
}

} // namespace

HelpWindow::HelpWindow(const std::filesystem::path& helpFile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QStringLiteral("Vantrel Help"));
    setModal(false);
    // The initial client size is px(7500) = 500 less 6, giving 494, and px(6600) = 440 less 25,
    // giving 415.
    resize(px(kWindowWidth) - kFrameWidth, px(kWindowHeight) - kFrameHeight);

    contentsButton_ = button("Contents", this);
    backButton_ = button("Back", this);
    QPushButton* closeButton = button("Close", this);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("Topic"));
    // Links name topics of the help file, never files or web pages.
    browser_->setOpenLinks(false);
    browser_->setOpenExternalLinks(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contentsButton_);
    buttons->addWidget(backButton_);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(90), px(90), px(90), px(90));
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);

    backButton_->setShortcut(QKeySequence::Back);
    connect(contentsButton_, &QPushButton::clicked, this, [this] { showTopic(help_topics::kContents); });
    connect(backButton_, &QPushButton::clicked, this, &HelpWindow::goBack);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::openLink);

    try {
        file_ = HelpFile::load(helpFile);
    } catch (const HelpFileError& error) {
        problem_ = QString::fromStdString(error.what());
        // file_ stays empty, so showTopic does nothing and this message remains the only content.
        browser_->setPlainText(problem_);
    }
    updateButtons();
}

void HelpWindow::showTopic(int topic)
{
    if (!file_)
        return;
    // An unknown topic number falls back to the contents instead of failing.
    const int shown = file_->find(topic) ? topic : help_topics::kContents;
    // History grows only when current_ is non-negative and a different topic replaces it: showing
    // 1029, then 1034, then 1034 again leaves history [1029].
    if (current_ >= 0 && shown != current_)
        history_.push_back(current_);
    display(shown);
}

// Callers pass only numbers present in the file, so find is not null here. It never touches
// history, which lets goBack reuse it.
void HelpWindow::display(int topic)
{
    current_ = topic;
    browser_->setHtml(topicHtml(*file_->find(topic)));
    updateButtons();
}

void HelpWindow::openLink(const QUrl& url)
{
    bool isNumber = false;
    // For "help:1034" the scheme is help and the path is 1034; any other scheme or a non-numeric
    // path is ignored.
    const int topic = url.path().toInt(&isNumber);
    if (url.scheme() == QLatin1String(kLinkScheme) && isNumber)
        showTopic(topic);
}

void HelpWindow::goBack()
{
    if (history_.empty())
        return;
    const int topic = history_.back();
    history_.pop_back();
    display(topic);
}

void HelpWindow::updateButtons()
{
    contentsButton_->setEnabled(file_.has_value());
    backButton_->setEnabled(!history_.empty());
}

QtHelpService::QtHelpService(std::filesystem::path programFolder, QWidget* parent)
    : helpFile_(std::move(programFolder) / kHelpFileName)
    , parent_(parent)
{
}

QtHelpService::~QtHelpService() { delete window_.data(); }

void QtHelpService::showTopic(int topic)
{
    // Under a modal dialog (F1 in the restore dialog) every other window
    // ignores the mouse and keys, so the help window goes with the dialog.
    QWidget* const modal = QApplication::activeModalWidget();
    QWidget* const owner = modal ? modal : parent_.data();
    if (!window_) {
        // Created on first use, owned by the modal dialog if one is up, and otherwise by the given
        // parent.
        window_ = new HelpWindow(helpFile_, owner);
    } else if (modal && !isOwnedBy(window_, modal)) {
        const QRect geometry = window_->geometry();
        // Passing the current flags keeps it a separate window; its geometry is saved and restored
        // so it stays where it was.
        window_->setParent(modal, window_->windowFlags());
        window_->setGeometry(geometry);
    }
    window_->showTopic(topic);
    // show alone leaves a minimised window minimised, so it is restored first; raise and
    // activateWindow bring it in front of its owner.
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace vantrel::mainwindow
