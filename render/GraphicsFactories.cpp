#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_set>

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

// Cairo shares its scaled fonts between all threads: each thread's font map makes its own Pango fonts, but two
// threads asking for the same face at the same size and transform get the same scaled font, and a scaled font no
// longer referenced waits in Cairo's process-wide cache for the next thread that asks for it. The library lets go of
// a scaled font's last reference outside the cache's lock and only then checks that nobody is using the font's glyph
// cache; another thread may pick the font up from the cache in between and start drawing or measuring with it, and
// the check then aborts the process ("cairo_scaled_font_destroy: Assertion `! scaled_font->cache_frozen'
// failed"). That happens when one thread drops a font (a canvas's drawing state moving on to the next font, a Pango
// font or font map freed as a thread ends) while another thread draws or measures in the same font.
//
// A font whose last reference is never dropped never reaches that check: every scaled font our text is measured or
// drawn with is held here, once, for the life of the process. These are the fonts of the Pango fonts the layouts
// use and the fonts a context makes of them for its transform and target (pango_cairo_show_layout draws each run
// with the context's own scaled font of the run's font). The program uses a few families and sizes, so the set stays
// small; text turned by a view's rotation adds one font per angle drawn, which kHeldFontLimit bounds.
constexpr size_t kHeldFontLimit = 4096;

struct HeldFonts {
    std::mutex lock;
    std::unordered_set<cairo_scaled_font_t*> fonts;  // one reference each, never released
};

HeldFonts& Held()
{
    // Never destroyed: the fonts stay held until the process ends.
    static HeldFonts* held = new HeldFonts;
    return *held;
}

void HoldScaledFont(cairo_scaled_font_t* font)
{
    if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    HeldFonts& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    if (held.fonts.size() >= kHeldFontLimit || held.fonts.contains(font)) {
        return;
    }
    held.fonts.insert(cairo_scaled_font_reference(font));
}

// What the scaled font a context draws a run's font with depends on: the run's scaled font (held, so its address is
// never reused), the linear part of the context's transform (Cairo's font key leaves out the translation) and the
// target's kind and device scale (the target's font options).
struct DrawnFontKey {
    cairo_scaled_font_t* font = nullptr;
    double xx = 0, yx = 0, xy = 0, yy = 0;
    double deviceX = 0, deviceY = 0;
    cairo_surface_type_t target = CAIRO_SURFACE_TYPE_IMAGE;
    friend bool operator==(const DrawnFontKey&, const DrawnFontKey&) = default;
};

struct DrawnFontKeyHash {
    size_t operator()(const DrawnFontKey& k) const
    {
        size_t h = std::hash<const void*>()(k.font);
        for (double v : {k.xx, k.yx, k.xy, k.yy, k.deviceX, k.deviceY}) {
            h = h * 1000003u ^ std::hash<double>()(v);
        }
        return h * 31u + static_cast<size_t>(k.target);
    }
};

// The fonts this thread has already seen held, so that drawing a label again costs a lookup. Cleared when it grows
// past the limit (the fonts stay held; only the lookups are made again).
struct SeenFonts {
    static constexpr size_t kLimit = 8192;
    std::unordered_set<cairo_scaled_font_t*> runFonts;
    std::unordered_set<DrawnFontKey, DrawnFontKeyHash> drawnFonts;
};

SeenFonts& SeenOnThisThread()
{
    thread_local SeenFonts seen;
    return seen;
}

}  // namespace

void HoldLayoutFonts(PangoLayout* layout, cairo_t* cr)
{
    if (layout == nullptr) {
        return;
    }
    SeenFonts& seen = SeenOnThisThread();
    if (seen.runFonts.size() > SeenFonts::kLimit) {
        seen.runFonts.clear();
    }
    if (seen.drawnFonts.size() > SeenFonts::kLimit) {
        seen.drawnFonts.clear();
    }
    DrawnFontKey key;
    if (cr != nullptr) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        key.xx = m.xx;
        key.yx = m.yx;
        key.xy = m.xy;
        key.yy = m.yy;
        cairo_surface_t* target = cairo_get_target(cr);
        cairo_surface_get_device_scale(target, &key.deviceX, &key.deviceY);
        key.target = cairo_surface_get_type(target);
    }
    for (GSList* l = pango_layout_get_lines_readonly(layout); l != nullptr; l = l->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(l->data);
        for (GSList* r = line != nullptr ? line->runs : nullptr; r != nullptr; r = r->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(r->data);
            if (run == nullptr || run->item == nullptr || run->item->analysis.font == nullptr) {
                continue;
            }
            // The type is asked of GObject rather than read here: Pango's font-matching thread may free the font
            // object once the layouts let go of it, handed over under GLib's own atomics.
            auto* instance = reinterpret_cast<GTypeInstance*>(run->item->analysis.font);
            if (!g_type_check_instance_is_a(instance, PANGO_TYPE_CAIRO_FONT)) {
                continue;
            }
            cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(reinterpret_cast<PangoCairoFont*>(instance));
            if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
                continue;
            }
            if (seen.runFonts.insert(font).second) {
                HoldScaledFont(font);
            }
            if (cr == nullptr) {
                continue;
            }
            key.font = font;
            if (!seen.drawnFonts.insert(key).second) {
                continue;
            }
            // The scaled font the context makes of the run's font, as drawing the run does.
            cairo_save(cr);
            cairo_set_scaled_font(cr, font);
            HoldScaledFont(cairo_get_scaled_font(cr));
            cairo_restore(cr);
        }
    }
}

size_t HeldTextFontCount()
{
    HeldFonts& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    return held.fonts.size();
}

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
