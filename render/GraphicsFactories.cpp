#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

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
// So the reference count of a font our text uses must never fall to zero while another thread may look that font up.
// Every scaled font our text is measured or drawn with is held here (one reference of ours) from the text operation
// that first uses it: the fonts of the Pango fonts the layouts use and the fonts a context makes of them for its
// transform and target (pango_cairo_show_layout draws each run with the context's own scaled font of the run's
// font). A held font's count stays above zero whoever else drops it. Text turned by a view's rotation makes new fonts
// at every angle it is drawn at, so fonts cannot stay held for good; past kHeldTextFontBound held fonts, those that
// nothing but our reference keeps (no Pango font, layout or context of any thread) are let go, and only while no
// thread is inside a text operation (TextOperation):
// - Cairo looks a scaled font up (and takes one up again from its holdover cache) only when asked to make one, and
//   only our Pango and Cairo text calls ask, all of them inside text operations. While none runs, nobody looks up a
//   font we let go: its count falls to zero with nobody else near it, and Cairo keeps it in its holdover cache or
//   frees it, as when a single thread drops a font.
// - A font whose count is our one reference gains no other meanwhile: only a lookup adds a reference to a font that
//   nobody else holds. Drops by other threads outside text operations (a canvas destroyed) only lower counts.
// - A font let go and looked up again later (taken from the holdover cache or made anew) is held again by the text
//   operation that looks it up, before anything can drop it: the layout keeps its runs' Pango fonts, and
//   HoldLayoutFonts makes and holds the fonts a context draws with before the layout is drawn. Each letting go starts
//   a new generation, and every thread then forgets which fonts it has seen held.
// - Fonts Pango makes only to measure with (its sample text for a language's metrics, the small font of the boxes it
//   draws for characters no font has) are in no run and not held. They go with their Pango fonts: when a thread's
//   text machinery is freed as the thread ends, or a canvas lets go of text formats another thread made
//   (DropTextLayout), both while no other thread is inside a text operation (TextAlone); and when a thread's font map
//   drops font sets beyond the 256 it keeps, which the program's few families and sizes do not reach. The fonts a
//   turned context makes of that small font to draw the boxes are not held either: a character none of the
//   program's fonts has, drawn turned at one angle on two threads at once, is left to the library's own care.

// The threads inside a text operation and those waiting to run alone. A thread waiting to run alone keeps new text
// operations waiting, so that it cannot be held off for long by threads drawing text one label after another.
struct TextGate {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int waiting = 0;
    bool alone = false;
};

TextGate& Gate()
{
    // Never destroyed: threads may end their text machinery while the process exits.
    static TextGate* gate = new TextGate;
    return *gate;
}

// How deep the calling thread is in text operations (and in a scope run alone, whose text operations are its own).
thread_local int operationDepth = 0;
// The calling thread's text context while its holder has one.
thread_local PangoContext* thisThreadContext = nullptr;

// Waits until no other thread is inside a text operation or runs alone, then runs alone. Only outside any text
// operation of the calling thread.
void EnterAlone()
{
    TextGate& gate = Gate();
    std::unique_lock<std::mutex> guard(gate.lock);
    ++gate.waiting;
    gate.changed.wait(guard, [&gate] { return !gate.alone && gate.inside == 0; });
    --gate.waiting;
    gate.alone = true;
    ++operationDepth;
}

void LeaveAlone()
{
    --operationDepth;
    TextGate& gate = Gate();
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        gate.alone = false;
    }
    gate.changed.notify_all();
}

struct HeldFonts {
    std::mutex lock;
    std::unordered_set<cairo_scaled_font_t*> fonts;  // one reference each
    // The count past which the unused fonts are let go at the end of the text operation.
    size_t releaseAbove = kHeldTextFontBound;
};

HeldFonts& Held()
{
    // Never destroyed: fonts still held when the process ends stay referenced.
    static HeldFonts* held = new HeldFonts;
    return *held;
}

// Set when the held fonts passed their count for letting go; cleared by the letting go.
std::atomic<bool> releaseDue{false};
// Counts the times held fonts were let go: a thread's fonts seen held are those of the present generation.
std::atomic<uint64_t> releaseGeneration{0};

void HoldScaledFont(cairo_scaled_font_t* font)
{
    if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    HeldFonts& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    if (!held.fonts.insert(font).second) {
        return;
    }
    cairo_scaled_font_reference(font);
    if (held.fonts.size() > held.releaseAbove) {
        releaseDue.store(true);
    }
}

// Lets go of the held fonts that nothing but our reference keeps. Only while running alone.
size_t LetGoOfUnusedFonts()
{
    HeldFonts& held = Held();
    std::vector<cairo_scaled_font_t*> unused;
    {
        std::lock_guard<std::mutex> guard(held.lock);
        for (auto it = held.fonts.begin(); it != held.fonts.end();) {
            if (cairo_scaled_font_get_reference_count(*it) == 1) {
                unused.push_back(*it);
                it = held.fonts.erase(it);
            } else {
                ++it;
            }
        }
        // Fonts still in use stay held; when they are many, letting go waits for as many new fonts as half the bound.
        held.releaseAbove = std::max(kHeldTextFontBound, held.fonts.size() + kHeldTextFontBound / 2);
        releaseDue.store(false);
    }
    if (!unused.empty()) {
        releaseGeneration.fetch_add(1);
    }
    for (cairo_scaled_font_t* font : unused) {
        cairo_scaled_font_destroy(font);
    }
    return unused.size();
}

// What the scaled font a context draws a run's font with depends on: the run's scaled font (held, so its address is
// not reused before the next letting go, which clears the keys seen), the linear part of the context's transform
// (Cairo's font key leaves out the translation) and the target's kind and device scale (the target's font options).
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
// past the limit (the fonts stay held; only the lookups are made again) and when held fonts were let go since.
struct SeenFonts {
    static constexpr size_t kLimit = 8192;
    uint64_t generation = 0;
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
    TextOperation operation;
    SeenFonts& seen = SeenOnThisThread();
    // Fonts are let go only while no thread is inside a text operation: the generation stays the same to the end of
    // the caller's operation, which draws or measures the layout.
    const uint64_t generation = releaseGeneration.load();
    if (seen.generation != generation) {
        seen.runFonts.clear();
        seen.drawnFonts.clear();
        seen.generation = generation;
    }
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

TextOperation::TextOperation()
{
    if (operationDepth++ > 0) {
        return;
    }
    TextGate& gate = Gate();
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.changed.wait(guard, [&gate] { return !gate.alone && gate.waiting == 0; });
    ++gate.inside;
}

TextOperation::~TextOperation()
{
    if (--operationDepth > 0) {
        return;
    }
    TextGate& gate = Gate();
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(gate.lock);
        last = --gate.inside == 0 && gate.waiting > 0;
    }
    if (last) {
        gate.changed.notify_all();
    }
    if (releaseDue.load()) {
        EnterAlone();
        // Another thread may have let go of them while this one waited.
        if (releaseDue.load()) {
            LetGoOfUnusedFonts();
        }
        LeaveAlone();
    }
}

bool InTextOperation()
{
    return operationDepth > 0;
}

TextAlone::TextAlone()
{
    // Inside a text operation of this thread the other threads are kept out already or cannot be waited for.
    if (operationDepth > 0) {
        ++operationDepth;
        return;
    }
    EnterAlone();
    waited_ = true;
}

TextAlone::~TextAlone()
{
    if (waited_) {
        LeaveAlone();
    } else {
        --operationDepth;
    }
}

size_t HeldTextFontCount()
{
    HeldFonts& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    return held.fonts.size();
}

size_t ReleaseUnusedTextFonts()
{
    if (operationDepth > 0) {
        return 0;
    }
    EnterAlone();
    const size_t released = LetGoOfUnusedFonts();
    LeaveAlone();
    return released;
}

GraphicsFactories::~GraphicsFactories()
{
    if (textContext == nullptr && fontMap == nullptr) {
        return;
    }
    // The Pango fonts of this thread's font map go with it, and with them the last references to the scaled fonts
    // Pango made only to measure with, which are not held.
    TextAlone alone;
    thisThreadContext = nullptr;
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
    thisThreadContext = context;
    return context;
}

void DropTextLayout(PangoLayout* layout)
{
    if (layout == nullptr) {
        return;
    }
    if (pango_layout_get_context(layout) == thisThreadContext) {
        g_object_unref(layout);
        return;
    }
    // Made with another thread's text context: that thread may have ended, and this the last reference to its font
    // map and so to its Pango fonts.
    TextAlone alone;
    g_object_unref(layout);
}

}  // namespace Velkor
