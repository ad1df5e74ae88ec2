/*
 * Serialises JSON compactly: an indent of -1 adds no line breaks.
 */
#include "cli/JsonText.h"

std::string JsonLine(const JsonObject& value)
{
    return value.dump(-1, ' ', true, JsonObject::error_handler_t::replace);
}
