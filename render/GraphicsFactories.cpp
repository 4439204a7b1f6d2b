#include <mutex>

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include "render/internal/GraphicsInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#define HELMWARD_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define HELMWARD_LEAK_CHECKED 1
#endif
#endif
#ifdef HELMWARD_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace Velkor {

// The text of res/fonts/helmward-fonts.conf, built into the library (generated at configure time).
extern const char kProjectFontConfig[];

namespace {

std::once_flag fontsOnce;
// Owned for the life of the process; every thread's font map uses it.
FcConfig* projectFonts = nullptr;

void LoadProjectFonts()
{
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return;
    }
#ifdef HELMWARD_LEAK_CHECKED
    // The configuration lives as long as the process. Fontconfig keeps the elements of the patterns it parses (the
    // rejected faces) at offsets from the pattern, which the leak checker cannot follow: it would report them at exit.
    __lsan::ScopedDisabler parsedForTheProcess;
#endif
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kProjectFontConfig), FcTrue) ||
        !FcConfigBuildFonts(config) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return;
    }
    projectFonts = config;
}

}  // namespace

GraphicsFactories::~GraphicsFactories()
{
    if (textContext != nullptr) {
        g_object_unref(textContext);
    }
    if (fontMap != nullptr) {
        g_object_unref(fontMap);
    }
}

GraphicsFactories& EnsureComInitialized()
{
    thread_local GraphicsFactories holder;
    if (!holder.setUp) {
        holder.setUp = true;
        std::call_once(fontsOnce, LoadProjectFonts);
    }
    return holder;
}

bool ProjectFontsLoaded()
{
    EnsureComInitialized();
    return projectFonts != nullptr;
}

PangoContext* ThreadTextContext()
{
    GraphicsFactories& holder = EnsureComInitialized();
    if (holder.textContext != nullptr) {
        return holder.textContext;
    }
    if (holder.fontMap == nullptr) {
        holder.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (holder.fontMap == nullptr) {
            return nullptr;
        }
        if (projectFonts != nullptr && PANGO_IS_FC_FONT_MAP(holder.fontMap)) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(holder.fontMap), projectFonts);
        }
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(holder.fontMap), 96.0);
    }
    PangoContext* context = pango_font_map_create_context(holder.fontMap);
    if (context == nullptr) {
        return nullptr;
    }
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96.0);
    pango_context_set_round_glyph_positions(context, FALSE);
    // The display texts are Chinese: Han characters take the simplified Chinese forms.
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    holder.textContext = context;
    return context;
}

}  // namespace Velkor
