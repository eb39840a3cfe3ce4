#pragma once

// The help file, vantrel.HLP: plain text in Windows-1252 (or ASCII) with
// CR LF line ends (bare LF is read too). Line by line:
//
//   VANTREL HELP 1            the first line, always: names the format
//   ; any text                a remark, skipped
//   @topic 1031 Options tab   starts topic 1031 with the title "Options tab";
//                             every topic has a number (0 to 99999, each once)
//                             and a title; topic 0, the contents, must exist
//   = Some heading            a heading inside the topic
//   * Some item               one item of a bulleted list
//   Other text                a paragraph; lines that follow one another
//                             join into one paragraph, with a blank between
//   (blank line)              ends the paragraph
//
// Inside headings, items and paragraphs, {1034|the Save tab} links the words
// "the Save tab" to topic 1034; {{ and }} stand for { and }. A link must
// name a topic the file holds. Text before the first @topic other than
// remarks and blank lines is an error, as is any other line starting with @.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::mainwindow {

// The topics the program asks for.
namespace help_topics {
inline constexpr int kContents = 0;
inline constexpr int kInfoTab = 1029;
inline constexpr int kOptionsTab = 1031;
inline constexpr int kRestoreTab = 1033;
inline constexpr int kSaveTab = 1034;
inline constexpr int kToolsTab = 1036;
inline constexpr int kRestoreDialog = 1099;
inline constexpr int kAll[] = {kContents, kInfoTab, kOptionsTab, kRestoreTab, kSaveTab, kToolsTab, kRestoreDialog};
} // namespace help_topics

inline constexpr const char* kHelpFileName = "vantrel.HLP";

// A piece of text, and the topic it links to when it is a link.
struct HelpSpan {
    std::string text; // UTF-8
    std::optional<int> link;

    bool operator==(const HelpSpan&) const = default;
};

struct HelpParagraph {
    enum class Kind { Text, Heading, Item };
    Kind kind = Kind::Text;
    std::vector<HelpSpan> spans;

    bool operator==(const HelpParagraph&) const = default;
};

struct HelpTopic {
    int number = 0;
    std::string title; // UTF-8
    std::vector<HelpParagraph> paragraphs;
    int line = 0; // of its @topic line
};

// A help file that does not read or does not parse. line() is the line
// (from 1) the fault is on, 0 when it is not about one line.
class HelpFileError : public std::runtime_error {
public:
    HelpFileError(const std::string& message, int line);

    int line() const noexcept { return line_; }

private:
    int line_;
};

class HelpFile {
public:
    // Throws HelpFileError naming the line at fault.
    static HelpFile parse(std::string_view bytes);

    // Reads and parses the file; the error names the file, and the line
    // when it is damaged.
    static HelpFile load(const std::filesystem::path& path);

    // The topic with that number, or nullptr.
    const HelpTopic* find(int number) const;
    const HelpTopic& contents() const;
    // In the order of the file.
    const std::vector<HelpTopic>& topics() const { return topics_; }

private:
    std::vector<HelpTopic> topics_;
};

} // namespace vantrel::mainwindow
