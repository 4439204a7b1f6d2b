#include "portrayal/PassProcedures.h"

#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsLights.h"
#include "portrayal/CsQuality.h"
#include "portrayal/CsRestrictions.h"
#include "portrayal/CsSoundings.h"
#include "portrayal/FeatureTexts.h"

namespace Velkor {

PassProcedures BuiltInPassProcedures()
{
    PassProcedures procedures;
    procedures.depare = CsDepare;
    procedures.depcnt = CsDepcnt;
    procedures.obstrn = CsObstrn;
    procedures.wrecks = CsWrecks;
    procedures.symins = CsSymins;
    procedures.soundingSymbols = SoundingSymbols;
    procedures.resareArea = CsResareArea;
    procedures.restrn = CsRestrn;
    procedures.lights = [](S57Draw&, const CurrentFeature& feature, InstList& out) { CsLights(feature, out); };
    procedures.litdsn = [](const CurrentFeature& feature) {
        std::string text;
        CsLitdsn(feature, text);
        return text;
    };
    procedures.qualin = CsQualin;
    procedures.slcons = CsSlcons;
    procedures.slconsArea = CsSlconsArea;
    procedures.topmar = CsTopmar;
    procedures.featureText = [](const CurrentFeature& feature, const InstTX& instruction) {
        std::string text;
        if (instruction.Kind() == InstKind::TE) {
            FormatTextExpression(feature, static_cast<const InstTE&>(instruction), text);
        } else {
            TextInstructionValue(feature, instruction, text);
        }
        return text;
    };
    return procedures;
}

PassProcedures& ThePassProcedures()
{
    static PassProcedures procedures = BuiltInPassProcedures();
    return procedures;
}

std::string PassFeatureText(const CurrentFeature& feature, const InstTX& instruction)
{
    const PassProcedures& procedures = ThePassProcedures();
    if (procedures.featureText) {
        return procedures.featureText(feature, instruction);
    }
    if (instruction.Kind() != InstKind::TX || instruction.IsLiteral()) {
        return {};
    }
    const S57Dictionary* dictionary = CurrentS57Dictionary();
    const S57Attribute* attribute = dictionary != nullptr ? dictionary->FindAttribute(instruction.text) : nullptr;
    if (attribute == nullptr) {
        return {};
    }
    const auto value = feature.FindAttribute(attribute->code);
    return value ? std::string(*value) : std::string();
}

}  // namespace Velkor
