/*
 * Find returns its argument's address, so the caller's object must outlive the result.
 */
#include "base/Json.h"
const nlohmann::json* Find(const nlohmann::json& object) { return &object; }
