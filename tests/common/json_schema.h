// A JSON schema check for the keywords the repository's schemas use: type, enum, properties,
// required, additionalProperties (false), items, minimum and maximum. A keyword it does not
// know is an error of its own, so a schema cannot ask for more than is checked.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace json_schema {

using Json = nlohmann::json;

// An unknown type name matches nothing, so a misspelt type in a schema shows up as a type error.
// nlohmann goes by how a number was parsed: 1 is an integer, 1.0 is not.
inline bool has_type(const Json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    return false;
}

// Walks schema and value together, calling itself for members and array elements, and appends to
// the one errors list instead of stopping at the first. The path at grows on the way down: for
// {"a": [1, "x"]} with integer items the message begins with "/a/1".
inline void check(const Json& schema, const Json& value, const std::string& at, std::vector<std::string>& errors) {
    static const std::set<std::string> KNOWN = {"$schema", "title",      "description", "type",
                                                "enum",    "properties", "required",    "additionalProperties",
                                                "items",   "minimum",    "maximum"};
    // Runs at each schema level that is reached; a subschema whose member is absent from the value
    // is not looked at.
    for (const auto& [key, unused] : schema.items())
        if (!KNOWN.contains(key)) errors.push_back(at + ": schema keyword " + key + " is not checked");
    if (schema.contains("type")) {
        const Json& type = schema["type"];
        bool ok = false;
        // A single type name is wrapped in an array, so that one name and a list of alternatives
        // take the same loop.
        for (const Json& t : type.is_array() ? type : Json::array({type}))
            ok = ok || has_type(value, t.get<std::string>());
        if (!ok) {
            // A value of the wrong type gets this one error, and the return below skips the
            // remaining keywords, which would only add follow-on errors.
            errors.push_back(at + ": " + value.dump() + " is not of type " + type.dump());
            return;
        }
    }
    if (schema.contains("enum")) {
        bool found = false;
        for (const Json& option : schema["enum"]) found = found || option == value;
        if (!found) errors.push_back(at + ": " + value.dump() + " is none of " + schema["enum"].dump());
    }
    if (value.is_number()) {
        // Both bounds are inclusive: a value equal to the minimum or maximum passes.
        if (schema.contains("minimum") && value.get<double>() < schema["minimum"].get<double>())
            errors.push_back(at + ": " + value.dump() + " is below the minimum");
        if (schema.contains("maximum") && value.get<double>() > schema["maximum"].get<double>())
            errors.push_back(at + ": " + value.dump() + " is above the maximum");
    }
    if (value.is_object()) {
        if (schema.contains("required"))
            for (const Json& name : schema["required"])
                if (!value.contains(name.get<std::string>()))
                    errors.push_back(at + ": " + name.get<std::string>() + " is missing");
        // Without a properties keyword this is an empty object, so each member then counts as an
        // additional one.
        const Json properties = schema.value("properties", Json::object());
        for (const auto& [name, member] : value.items()) {
            if (properties.contains(name))
                check(properties[name], member, at + "/" + name, errors);
            else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false)
                errors.push_back(at + ": " + name + " is not allowed");
        }
    }
    // The one items schema applies to each element, and the index becomes the last part of the
    // path.
    if (value.is_array() && schema.contains("items"))
        for (size_t i = 0; i < value.size(); ++i)
            check(schema["items"], value[i], at + "/" + std::to_string(i), errors);
}

// The places where value breaks the schema; none when it conforms.
inline std::vector<std::string> validate(const Json& schema, const Json& value) {
    // The root has an empty path, so an error about the whole value starts with ": ".
    std::vector<std::string> errors;
    check(schema, value, "", errors);
    return errors;
}

}  // namespace json_schema
