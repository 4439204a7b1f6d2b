#include "app/SettingsRecord.h"

#include <cmath>

namespace Velkor {

SettingsRecord& CurrentSettings()
{
    static SettingsRecord record;
    return record;
}

float ComputePixelPitch(float screenSizeInches, int screenWidth, int screenHeight)
{
    constexpr float kDefaultPitch = 0.2f;
    if (!(screenSizeInches > 0.0f)) {
        return kDefaultPitch;
    }
    const float width = static_cast<float>(screenWidth);
    const float height = static_cast<float>(screenHeight);
    const float diagonal = std::sqrt(width * width + height * height);
    const float pitch = screenSizeInches * 25.4f / diagonal;
    return pitch >= 0.01f && pitch <= 0.8f ? pitch : kDefaultPitch;
}

}  // namespace Velkor
