#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vantrel::testing {

// A JSON Schema checker for the keywords the command line's schema uses
// (draft 2020-12): type, properties, required, additionalProperties,
// items, enum, const, pattern, minimum, maximum, minItems, maxItems,
// oneOf, and $ref into $defs. A keyword it does not know is itself a fault,
// so the schema cannot promise what nothing checks.
class JsonSchema {
public:
    explicit JsonSchema(nlohmann::json schema);

    // One line for each way `document` breaks the schema; none when it
    // follows it.
    std::vector<std::string> violations(const nlohmann::json& document) const;

private:
    void check(const nlohmann::json& schema, const nlohmann::json& value, const std::string& where,
               std::vector<std::string>& faults) const;
    const nlohmann::json& resolve(const std::string& reference) const;

    nlohmann::json root_;
};

} // namespace vantrel::testing
