// LeakSanitizer reads its options from here unless LSAN_OPTIONS says otherwise: the render suite's suppression file
// names only the font libraries, whose process-long caches it would otherwise report at exit.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" HELMWARD_SOURCE_DIR "/tests/render/lsan-suppressions.txt";
}
