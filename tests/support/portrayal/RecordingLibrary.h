// The program's presentation library as the process-wide one with recording painters installed, for as long as the
// object lives. The library and painters are process-wide and another test may have left its own loaded (loading
// does nothing while a library is loaded, so the painters would never be made): whatever is there is freed first,
// and both are freed again at the end.
//
//   TestSupport::ScopedRecordingLibrary library(0.25f);
//   ASSERT_NE(library.Log(), nullptr);
//   ... draw ...
//   EXPECT_EQ(library.Log()->Lines(), expected);
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/portrayal/RecordingPainters.h"

namespace Velkor::TestSupport {

class ScopedRecordingLibrary {
public:
    explicit ScopedRecordingLibrary(float pixelSize = 0.25f, float symbolScale = 1.0f, uint8_t paletteKey = 0);
    ~ScopedRecordingLibrary();
    ScopedRecordingLibrary(const ScopedRecordingLibrary&) = delete;
    ScopedRecordingLibrary& operator=(const ScopedRecordingLibrary&) = delete;

    // The painters' log; null when the library did not load or the painters could not take its colour table.
    const std::shared_ptr<PainterCallLog>& Log() const { return log_; }

private:
    std::shared_ptr<PainterCallLog> log_;
};

// Frees the process-wide chart painters, then the presentation library.
void FreeLibraryAndPainters();

}  // namespace Velkor::TestSupport
