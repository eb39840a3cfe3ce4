#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vantrel::services {

// The holder of one registry value: empty, a text, or a signed 32-bit
// number. The caller owns it; a failed read leaves it as it was.
class RegistryValue {
public:
    RegistryValue() = default;
    RegistryValue(std::string text)
        : value_(std::move(text))
    {
    }
    RegistryValue(const char* text)
        : value_(std::string(text))
    {
    }
    RegistryValue(std::int32_t number)
        : value_(number)
    {
    }

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isNumber() const { return std::holds_alternative<std::int32_t>(value_); }

    const std::string& text() const { return std::get<std::string>(value_); }
    std::int32_t number() const { return std::get<std::int32_t>(value_); }

    // The value as a label shows it: a text as it is, a number in decimal
    // digits, empty as "".
    std::string toText() const;

    bool operator==(const RegistryValue&) const = default;

private:
    std::variant<std::monostate, std::string, std::int32_t> value_;
};

} // namespace vantrel::services
