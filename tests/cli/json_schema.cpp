/*
 * A small JSON Schema checker for tests. It is built from a root schema, walks the schema and a
 * document together from the path "$", and collects one text per violation, each prefixed with the
 * path where it occurs. Only a fixed set of keywords is understood. An unknown keyword or type, a
 * schema node that is not an object, or a $ref outside the root's $defs throws invalid_argument
 * instead of counting as a violation, so a schema the checker cannot fully apply stops the test.
 */
#include "json_schema.h"

#include <regex>
#include <set>
#include <stdexcept>

namespace vantrel::testing {

namespace {

// "integer" accepts only integer-stored numbers and "number" accepts any number, so 3 passes both
// and 3.5 passes only "number".
bool hasType(const nlohmann::json& value, const std::string& type)
{
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "integer")
        return value.is_number_integer();
    if (type == "number")
        return value.is_number();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "null")
        return value.is_null();
    throw std::invalid_argument("unknown type in the schema: " + type);
}

// $schema, title, description and $defs are accepted but have no effect on checking.
const std::set<std::string> kKnown = {"$schema", "title",    "description", "$defs",    "$ref",
                                      "oneOf",   "type",     "properties",  "required", "additionalProperties",
                                      "items",   "enum",     "const",       "pattern",  "minimum",
                                      "maximum", "minItems", "maxItems"};

} // namespace

JsonSchema::JsonSchema(nlohmann::json schema)
    : root_(std::move(schema))
{
}

const nlohmann::json& JsonSchema::resolve(const std::string& reference) const
{
    // Only local references of the form "#/$defs/name" are resolved. The rest is used as one key,
    // so nested pointers and escaped names are not supported.
    const std::string prefix = "#/$defs/";
    // contains is checked before indexing because operator[] on a const nlohmann::json with a
    // missing key is undefined.
    if (!reference.starts_with(prefix) || !root_.contains("$defs")
        || !root_["$defs"].contains(reference.substr(prefix.size())))
        throw std::invalid_argument("a $ref the schema does not hold: " + reference);
    return root_["$defs"][reference.substr(prefix.size())];
}

std::vector<std::string> JsonSchema::violations(const nlohmann::json& document) const
{
    std::vector<std::string> faults;
    // Paths grow from "$", for example "$.slots[0].date" for the date of the first slot.
    check(root_, document, "$", faults);
    return faults;
}

void JsonSchema::check(const nlohmann::json& schema, const nlohmann::json& value, const std::string& where,
                       std::vector<std::string>& faults) const
{
    if (!schema.is_object())
        throw std::invalid_argument("a schema that is no object at " + where);
    // Every schema node visited is checked for unknown keywords, including nodes reached through
    // $ref, oneOf or items.
    for (const auto& [keyword, ignored] : schema.items()) {
        if (!kKnown.contains(keyword))
            throw std::invalid_argument("a keyword the checker does not know: " + keyword);
    }
    const auto fault = [&](const std::string& text) { faults.push_back(where + ": " + text); };

    // A $ref is checked together with the keywords beside it, not in their place.
    if (schema.contains("$ref"))
        check(resolve(schema["$ref"]), value, where, faults);
    if (schema.contains("oneOf")) {
        int matches = 0;
        // Each alternative collects its faults in its own list, so a failing alternative adds
        // nothing to the result. Only the number of clean matches counts.
        for (const auto& alternative : schema["oneOf"]) {
            std::vector<std::string> own;
            check(alternative, value, where, own);
            matches += own.empty() ? 1 : 0;
        }
        // Exactly one match is required: none and two or more are both faults, for example
        // "matches 2 of the oneOf alternatives instead of one".
        if (matches != 1)
            fault("matches " + std::to_string(matches) + " of the oneOf alternatives instead of one");
    }
    if (schema.contains("type")) {
        const auto& type = schema["type"];
        bool any = false;
        if (type.is_string())
            any = hasType(value, type);
        // A type list passes if any of its names fits. For a single string type the array branch
        // loops over an empty array.
        for (const auto& one : type.is_array() ? type : nlohmann::json::array())
            any = any || hasType(value, one);
        if (!any) {
            fault("is " + std::string(value.type_name()) + ", not " + type.dump());
            // After a type mismatch the other keywords are skipped, so a wrong type gives one
            // fault instead of several about its contents.
            return;
        }
    }
    // The comparison is deep json equality, so 1 and 1.0 compare as nlohmann::json compares them.
    if (schema.contains("const") && value != schema["const"])
        fault("is " + value.dump() + ", not " + schema["const"].dump());
    if (schema.contains("enum")) {
        bool listed = false;
        for (const auto& one : schema["enum"])
            listed = listed || one == value;
        if (!listed)
            fault(value.dump() + " is not one of " + schema["enum"].dump());
    }
    // regex_search matches anywhere in the string, so a pattern must use ^ and $ to constrain the
    // whole value. Non-string values skip this check.
    if (schema.contains("pattern") && value.is_string()
        && !std::regex_search(value.get<std::string>(), std::regex(schema["pattern"].get<std::string>())))
        fault(value.dump() + " does not match " + schema["pattern"].get<std::string>());
    if (value.is_number()) {
        // Integer and floating values are both compared as double.
        if (schema.contains("minimum") && value.get<double>() < schema["minimum"].get<double>())
            fault(value.dump() + " is below " + schema["minimum"].dump());
        if (schema.contains("maximum") && value.get<double>() > schema["maximum"].get<double>())
            fault(value.dump() + " is above " + schema["maximum"].dump());
    }
    if (value.is_array()) {
        // An empty array against minItems 1 gives the fault "has 0 items, fewer than 1".
        if (schema.contains("minItems") && value.size() < schema["minItems"].get<std::size_t>())
            fault("has " + std::to_string(value.size()) + " items, fewer than " + schema["minItems"].dump());
        if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<std::size_t>())
            fault("has " + std::to_string(value.size()) + " items, more than " + schema["maxItems"].dump());
        if (schema.contains("items")) {
            // One items schema is applied to every element, with the index added to the path.
            for (std::size_t i = 0; i < value.size(); ++i)
                check(schema["items"], value[i], where + "[" + std::to_string(i) + "]", faults);
        }
    }
    if (value.is_object()) {
        // Required names are checked only on objects, and each missing name is its own fault.
        for (const auto& name : schema.value("required", nlohmann::json::array())) {
            if (!value.contains(name.get<std::string>()))
                fault("lacks " + name.get<std::string>());
        }
        // Without properties every member counts as additional.
        const auto properties = schema.value("properties", nlohmann::json::object());
        for (const auto& [name, member] : value.items()) {
            if (properties.contains(name))
                check(properties[name], member, where + "." + name, faults);
            else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false)
                fault("has " + name + ", which the schema does not name");
        }
    }
}

} // namespace vantrel::testing
