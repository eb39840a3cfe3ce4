/*
 * Writes and reads the text-field syntax of the settings file and the manifests. FieldReader keeps
 * one position in its text that read and readLine both move forward, each taking its line end
 * along. The converters then turn a field read this way into a 16-bit integer or a check box
 * value, with a DosError code for text they refuse.
 */
#include "catalogue/field_syntax.h"

#include "platform/dos_error.h"

#include <cmath>

namespace vantrel::catalogue {

using platform::DosError;
namespace dos_errors = platform::dos_errors;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only spaces are trimmed; tabs stay part of the text.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The number a text begins with, as Val reads it: blanks, a sign, digits
// and a decimal point; 0 when there is none.
double leadingNumber(std::string_view text)
{
    text = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    double value = 0;
    while (i < text.size() && isDigit(text[i]))
        value = value * 10 + (text[i++] - '0');
    // Digits after the point add tenths, hundredths and so on: "12.5x" reads 12.5. An exponent is
    // not read.
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && isDigit(text[i]); ++i, scale /= 10)
            value += (text[i] - '0') * scale;
    }
    return negative ? -value : value;
}

} // namespace

std::string numberField(int number)
{
    // Zero and positive numbers get a blank in the sign place: 7 gives " 7 ", -3 gives "-3 ".
    return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -static_cast<long>(number) : number) + " ";
}

void FieldReader::skipLineEnd()
{
    if (pos_ < text_.size() && text_[pos_] == '\r')
        ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
}

std::string FieldReader::read()
{
    // Checked before the blanks are skipped, so a rest of only blanks still yields an empty field.
    if (atEnd())
        throw DosError(dos_errors::InputPastEndOfFile);
    while (pos_ < text_.size() && text_[pos_] == ' ')
        ++pos_;

    std::string field;
    if (pos_ < text_.size() && text_[pos_] == '"') {
        // A quote with no closing one takes the whole rest of the text as the field.
        const std::size_t close = text_.find('"', pos_ + 1);
        const std::size_t end = close == std::string::npos ? text_.size() : close;
        field = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = close == std::string::npos ? text_.size() : close + 1;
        // Text after the closing quote, up to the comma or line end, is dropped: "ab"cd reads as
        // ab.
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n')
            ++pos_;
    } else {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n')
            ++pos_;
        field = std::string(trimmed(std::string_view(text_).substr(start, pos_ - start)));
    }
    // A comma ends only this field; otherwise one CR, LF or CR LF is taken, so the next read
    // starts on the next line.
    if (pos_ < text_.size() && text_[pos_] == ',')
        ++pos_;
    else
        skipLineEnd();
    return field;
}

std::string FieldReader::readLine()
{
    if (atEnd())
        throw DosError(dos_errors::InputPastEndOfFile);
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n')
        ++pos_;
    std::string line = text_.substr(start, pos_ - start);
    skipLineEnd();
    return line;
}

std::int16_t toInteger16(std::string_view field)
{
    // The rounding comes before the range check: 32767.4 becomes 32767 and passes, 32767.6 becomes
    // 32768 and throws.
    const double value = std::nearbyint(leadingNumber(field)); // rounds half to even, as Basic does
    if (value < -32768 || value > 32767)
        throw DosError(dos_errors::Overflow, std::string(field));
    return static_cast<std::int16_t>(value);
}

int toCheckBoxValue(std::string_view field)
{
    const std::string_view text = trimmed(field);
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size())
        throw DosError(dos_errors::TypeMismatch, std::string(field));
    for (std::size_t j = i; j < text.size(); ++j) {
        if (!isDigit(text[j]))
            throw DosError(dos_errors::TypeMismatch, std::string(field));
    }
    // More than three digits after the sign is refused before stoi sees the text: "0002" throws
    // 380 though its value is 2.
    if (text.size() - i > 3)
        throw DosError(dos_errors::InvalidPropertyValue, std::string(field));
    const int value = std::stoi(std::string(text));
    // A sign passes the syntax check, so a negative value lands here: "-1" throws 380, while "+2"
    // gives 2.
    if (value < 0 || value > 2)
        throw DosError(dos_errors::InvalidPropertyValue, std::string(field));
    return value;
}

std::vector<std::string> textLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF counts as one line end, but LF CR as two: "a\n\rb" gives "a", "" and "b". A final
        // line end adds no empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

} // namespace vantrel::catalogue
