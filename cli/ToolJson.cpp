#include "cli/ToolJson.h"

#include "cli/ToolOutput.h"

#include <cstdio>

nlohmann::ordered_json JsonName(const std::string& name)
{
    // Only bytes that are not UTF-8 need the tool's escapes; quotes,
    // backslashes and control characters are JSON's to escape.
    try {
        (void)nlohmann::ordered_json(name).dump();
        return name;
    } catch (const nlohmann::json::exception&) {
        return EscapedName(name);
    }
}

void PrintJson(const nlohmann::ordered_json& document)
{
    std::printf("%s\n", document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}
