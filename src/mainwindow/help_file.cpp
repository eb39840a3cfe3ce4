/*
 * Parses the help file format described in the header into topics, whose paragraphs are made of
 * text and link spans. Parser splits the bytes into lines and reads them in order, keeping one
 * open paragraph that blank lines, headings, new items and topics close. Link targets are gathered
 * as they are met and checked only after the last line, so a link may point forward. Any fault
 * throws HelpFileError with its line, and load wraps that message with the path.
 */
#include "mainwindow/help_file.h"

#include "platform/ansi_code_page.h"
#include "platform/dos_error.h"
#include "platform/host_files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace vantrel::mainwindow {

namespace {

// Compared with the first line after trimming blanks, so surrounding spaces or tabs are allowed.
constexpr std::string_view kSignature = "VANTREL HELP 1";
constexpr std::string_view kTopicDirective = "@topic";
constexpr int kHighestTopic = 99999;

[[noreturn]] void fail(int line, const std::string& message)
{
    throw HelpFileError("line " + std::to_string(line) + ": " + message, line);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A topic number as the file writes it: digits only, never above the highest.
std::optional<int> topicNumber(std::string_view text)
{
    // The length check keeps stoi from overflowing: "0012" gives 12, while "123456" is refused
    // before conversion.
    if (!isDigits(text) || text.size() > 5)
        return std::nullopt;
    const int number = std::stoi(std::string(text));
    return number <= kHighestTopic ? std::optional<int>(number) : std::nullopt;
}

// The lines of the file without their CR LF; a DOS end-of-file mark at the
// very end, as old editors leave it, does not belong to the text.
std::vector<std::string_view> splitLines(std::string_view bytes)
{
    // Only one 0x1A at the very end is dropped; one anywhere else fails the control-character
    // check.
    if (!bytes.empty() && bytes.back() == '\x1a')
        bytes.remove_suffix(1);
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // A final line ending leaves nothing after it, so "a\r\nb\r\n" yields two lines with no
        // empty third, and empty input yields none.
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

void checkCharacters(std::string_view line, int lineNumber)
{
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab is the only control byte allowed, so a stray CR inside a line or a NUL is refused
        // with its hex code.
        if (byte < 0x20 && c != '\t') {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            fail(lineNumber, std::string("the line holds the control character ") + code);
        }
    }
}

// A paragraph while its lines come in: the raw text, and where each of its
// lines starts in it, so that a fault in the text can name its line.
struct OpenParagraph {
    HelpParagraph::Kind kind = HelpParagraph::Kind::Text;
    std::string raw;
    std::vector<std::pair<std::size_t, int>> lineStarts;

    void add(std::string_view text, int lineNumber)
    {
        // Joined lines are separated by one space, and the offset where each begins is recorded
        // before its text is appended.
        if (!raw.empty())
            raw += ' ';
        lineStarts.emplace_back(raw.size(), lineNumber);
        raw += text;
    }

    int lineAt(std::size_t offset) const
    {
        int line = lineStarts.front().second;
        for (const auto& [start, number] : lineStarts) {
            if (start <= offset)
                line = number;
        }
        return line;
    }
};

struct PendingLink {
    int topic;
    int line;
};

class Parser {
public:
    explicit Parser(std::string_view bytes)
        : lines_(splitLines(bytes))
    {
    }

    std::vector<HelpTopic> run()
    {
        if (lines_.empty() || trimmed(lines_.front()) != kSignature)
            fail(1, "the file does not start with \"" + std::string(kSignature) + "\"");
        for (std::size_t index = 1; index < lines_.size(); ++index)
            parseLine(lines_[index], static_cast<int>(index) + 1);
        // Closes the last paragraph and checks that the last topic has text, as a new @topic does
        // for the one before.
        closeTopic();
        if (topics_.empty())
            fail(static_cast<int>(lines_.size()), "the file holds no topics");
        // Runs after every topic is known, so links to later topics pass.
        checkLinks();
        return std::move(topics_);
    }

private:
    void parseLine(std::string_view line, int lineNumber)
    {
        checkCharacters(line, lineNumber);
        // Only a semicolon in the first column marks a remark; the character check has already
        // run, so remarks cannot hold control bytes either.
        if (line.starts_with(';'))
            return;
        const std::string_view text = trimmed(line);
        if (text.empty()) {
            closeParagraph();
            return;
        }
        // @ must be in the first column; an indented @topic is read as ordinary text.
        if (line.starts_with('@')) {
            startTopic(line, lineNumber);
            return;
        }
        // Since open_ is only created after this check, closeParagraph can always use
        // topics_.back().
        if (topics_.empty())
            fail(lineNumber, "text outside a topic: start one with @topic NUMBER TITLE");
        // The marker needs a following space: "=x" in column one is an ordinary text line.
        if (line.starts_with("= ") || line.starts_with("* ")) {
            const bool heading = line.front() == '=';
            const std::string_view body = trimmed(line.substr(2));
            if (body.empty())
                fail(lineNumber, heading ? "a heading without text" : "a list item without text");
            closeParagraph();
            open_.emplace();
            open_->kind = heading ? HelpParagraph::Kind::Heading : HelpParagraph::Kind::Item;
            open_->add(body, lineNumber);
            // A heading is closed at once, so the next line starts a new paragraph; an item stays
            // open for indented continuation lines.
            if (open_->kind == HelpParagraph::Kind::Heading)
                closeParagraph();
            return;
        }
        // An indented line goes on with an item; any text line goes on with
        // a paragraph of text.
        const bool continues = open_ && (open_->kind == HelpParagraph::Kind::Text || isBlank(line.front()));
        if (!continues) {
            closeParagraph();
            open_.emplace();
        }
        open_->add(text, lineNumber);
    }

    void startTopic(std::string_view line, int lineNumber)
    {
        // The directive runs to the first blank, so "@topics 5 x" is rejected as unknown rather
        // than read as @topic.
        const auto directiveEnd = std::min(line.find_first_of(" \t"), line.size());
        if (line.substr(0, directiveEnd) != kTopicDirective)
            fail(lineNumber, "unknown line \"" + std::string(line.substr(0, directiveEnd))
                                 + "\": only @topic starts a line with @");
        const std::string_view rest = trimmed(line.substr(directiveEnd));
        const auto numberEnd = std::min(rest.find_first_of(" \t"), rest.size());
        const std::string_view numberText = rest.substr(0, numberEnd);
        const std::string_view title = trimmed(rest.substr(numberEnd));
        if (numberText.empty() || title.empty())
            fail(lineNumber, "@topic needs a number and a title");
        const auto number = topicNumber(numberText);
        if (!number)
            fail(lineNumber, "the topic number \"" + std::string(numberText) + "\" is not a number from 0 to "
                                 + std::to_string(kHighestTopic));
        // The duplicate check precedes closeTopic so the error can name the line of the first use.
        if (const auto seen = lineOfTopic_.find(*number); seen != lineOfTopic_.end())
            fail(lineNumber,
                 "topic " + std::to_string(*number) + " is already on line " + std::to_string(seen->second));
        closeTopic();
        lineOfTopic_.emplace(*number, lineNumber);
        HelpTopic topic;
        topic.number = *number;
        topic.title = platform::ansiToUtf8(title);
        topic.line = lineNumber;
        topics_.push_back(std::move(topic));
    }

    void closeTopic()
    {
        closeParagraph();
        // A topic whose lines were only remarks or blanks ends with no paragraphs and is refused
        // at its @topic line.
        if (!topics_.empty() && topics_.back().paragraphs.empty())
            fail(topics_.back().line, "topic " + std::to_string(topics_.back().number) + " has no text");
    }

    void closeParagraph()
    {
        if (!open_)
            return;
        HelpParagraph paragraph;
        paragraph.kind = open_->kind;
        paragraph.spans = spansOf(*open_);
        topics_.back().paragraphs.push_back(std::move(paragraph));
        open_.reset();
    }

    std::vector<HelpSpan> spansOf(const OpenParagraph& paragraph)
    {
        std::vector<HelpSpan> spans;
        std::string plain;
        const auto flushPlain = [&] {
            if (!plain.empty())
                spans.push_back({platform::ansiToUtf8(plain), std::nullopt});
            plain.clear();
        };
        const std::string_view raw = paragraph.raw;
        std::size_t at = 0;
        // Example: raw "a {{b}} {12|see} c" yields the plain span "a {b} ", a link span "see" to
        // 12, and the plain span " c".
        while (at < raw.size()) {
            const char c = raw[at];
            const bool doubled = at + 1 < raw.size() && raw[at + 1] == c;
            if ((c == '{' || c == '}') && doubled) {
                plain += c;
                at += 2;
            } else if (c == '}') {
                fail(paragraph.lineAt(at), "a closing brace without a link (write }} for a brace)");
            } else if (c == '{') {
                flushPlain();
                spans.push_back(parseLink(paragraph, at));
            } else {
                plain += c;
                ++at;
            }
        }
        flushPlain();
        return spans;
    }

    // {NUMBER|text}, from the opening brace at `at`, which it moves past the
    // closing one.
    HelpSpan parseLink(const OpenParagraph& paragraph, std::size_t& at)
    {
        const std::string_view raw = paragraph.raw;
        const int line = paragraph.lineAt(at);
        const auto bar = raw.find('|', at);
        const auto close = raw.find('}', at);
        if (close == std::string_view::npos)
            fail(line, "a link has no closing brace");
        // A bar after the closing brace belongs to later text, so "{12} a|b" is refused here.
        if (bar == std::string_view::npos || bar > close)
            fail(line, "a link needs a topic number and a | before its text");
        // The number is not trimmed, so "{ 12|x}" fails because a blank is not a digit.
        const std::string_view numberText = raw.substr(at + 1, bar - at - 1);
        const auto number = topicNumber(numberText);
        if (!number)
            fail(line, "the link target \"" + std::string(numberText) + "\" is not a topic number");
        const std::string_view text = trimmed(raw.substr(bar + 1, close - bar - 1));
        if (text.empty())
            fail(line, "the link to topic " + std::to_string(*number) + " has no text");
        if (text.find('{') != std::string_view::npos)
            fail(line, "a link cannot hold a brace");
        // Recorded with its line for checkLinks, since the target may not have been read yet.
        links_.push_back({*number, line});
        at = close + 1;
        return {platform::ansiToUtf8(text), *number};
    }

    void checkLinks() const
    {
        for (const auto& link : links_) {
            if (!lineOfTopic_.contains(link.topic))
                fail(link.line, "the link to topic " + std::to_string(link.topic) + " names no topic of this file");
        }
        if (!lineOfTopic_.contains(help_topics::kContents))
            throw HelpFileError("there is no topic 0, the contents", 0);
    }

    std::vector<std::string_view> lines_;
    std::vector<HelpTopic> topics_;
    std::optional<OpenParagraph> open_;
    std::map<int, int> lineOfTopic_;
    std::vector<PendingLink> links_;
};

} // namespace

HelpFileError::HelpFileError(const std::string& message, int line)
    : std::runtime_error(message)
    , line_(line)
{
}

HelpFile HelpFile::parse(std::string_view bytes)
{
    HelpFile file;
    file.topics_ = Parser(bytes).run();
    return file;
}

HelpFile HelpFile::load(const std::filesystem::path& path)
{
    std::string bytes;
    try {
        bytes = platform::readHostFile(path);
    } catch (const platform::DosError& error) {
        throw HelpFileError("The help file " + path.string() + " cannot be read: " + std::string(error.description())
                                + ".",
                            0);
    }
    try {
        return parse(bytes);
    } catch (const HelpFileError& error) {
        // The parse message is wrapped with the path while its line number is kept.
        throw HelpFileError("The help file " + path.string() + " is damaged: " + error.what() + ".", error.line());
    }
}

const HelpTopic* HelpFile::find(int number) const
{
    const auto found = std::find_if(topics_.begin(), topics_.end(),
                                    [number](const HelpTopic& topic) { return topic.number == number; });
    return found == topics_.end() ? nullptr : &*found;
}

// Parsing refuses a file without topic 0, so for a parsed file find never returns null here.
const HelpTopic& HelpFile::contents() const { return *find(help_topics::kContents); }

} // namespace vantrel::mainwindow
