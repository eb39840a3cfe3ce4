#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::catalogue {

// The text-file field syntax of the settings file and the manifests: one
// value per line; texts as they are, numbers with one character for the
// sign (a blank or "-") before them and one blank after them.

// " 1 ", " 0 ", "-3 ".
std::string numberField(int number);

// Reads a file back one field at a time, as the program's Input # does:
// blanks at the start are skipped; a field that begins with a double quote
// runs to the next quote and what follows up to the next comma or line end
// is skipped; any other field runs to the next comma or line end and loses
// its trailing blanks. The comma or line end goes with the field, and an
// empty line is an empty field.
class FieldReader {
public:
    explicit FieldReader(std::string text)
        : text_(std::move(text))
    {
    }

    // No characters are left.
    bool atEnd() const { return pos_ >= text_.size(); }

    // The next field. Throws DosError 62 (input past end of file) when no
    // characters are left.
    std::string read();

    // The rest of the current line as it stands, commas, quotes and blanks
    // included, for a value that may hold them (a path). The line end goes
    // with it. Throws DosError 62 when no characters are left.
    std::string readLine();

private:
    void skipLineEnd();

    std::string text_;
    std::size_t pos_ = 0;
};

// The lines of a text as Line Input reads them: CR LF, LF or CR ends a
// line, and a last line without an end is a line all the same.
std::vector<std::string> textLines(std::string_view text);

// A field read into a 16-bit integer: the number its text begins with
// (rounded to a whole number), 0 for a text that is no number. Throws
// DosError 6 (overflow) outside the 16-bit range.
std::int16_t toInteger16(std::string_view field);

// A field read into a check box: a whole number from 0 to 2. Throws DosError
// 13 (type mismatch) for any other text and 380 (invalid property value) for
// another number.
int toCheckBoxValue(std::string_view field);

} // namespace vantrel::catalogue
