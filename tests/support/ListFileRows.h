// Fills a list file's layer for damage fixtures: rows of long texts so that the file spans many pages, and a damage
// cut into its middle lands inside a table rather than past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "chart/DataSource.h"
#include "chart/DataSourceLayer.h"

namespace Velkor::TestSupport {

// Adds 150 rows of 200-character texts to the layer of the file, in one transaction.
inline void AddLongRows(const std::string& path, std::string_view layerName)
{
    DataSource file;
    ASSERT_TRUE(file.Open(path));
    DataSourceLayer* layer = file.FindLayer(layerName);
    ASSERT_NE(layer, nullptr);
    const int32_t field = layer->Fields()->IndexOf("Reserved1");
    ASSERT_TRUE(file.Begin());
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(layer->NewFeature());
        ASSERT_TRUE(layer->SetText(field, std::string(200, static_cast<char>('a' + i % 26))));
        ASSERT_GT(layer->SaveFeature(), 0);
    }
    ASSERT_TRUE(file.Commit());
}

}  // namespace Velkor::TestSupport
