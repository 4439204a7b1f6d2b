/*
 * Name parses JSON and returns its "name" member, or an empty string when that is absent;
 * malformed text throws.
 */
#include <string>
std::string Name(const std::string& text)
{
    return nlohmann::json::parse(text).value("name", "");
}
