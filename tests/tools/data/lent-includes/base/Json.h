/*
 * Declares Find using only the forward declaration of the JSON type.
 */
#pragma once
#include <nlohmann/json_fwd.hpp>
const nlohmann::json* Find(const nlohmann::json& object);
