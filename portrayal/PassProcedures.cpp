#include "portrayal/PassProcedures.h"

#include "chart/PresentationLibraryLoader.h"
#include "chart/S57Dictionary.h"
#include "chart/ZNCFeature.h"
#include "portrayal/CsDepth.h"
#include "portrayal/CsSoundings.h"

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
