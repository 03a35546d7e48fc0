/*
 * Averages each column's values that arrive between rows. Add sums the values of each receiving
 * column, and WriteRow divides those sums by their counts and passes the row to the CsvWriter.
 * WriteRow then marks every column to restart its sum at its next value. Resize must come first,
 * because Add and WriteRow index counters_ and cells_ by column.
 */
#include "server/SampleAccumulator.h"

#include <algorithm>

void SampleAccumulator::Resize(uint32_t columnCount)
{
    columnCount_ = columnCount;
    counters_.assign(columnCount, Counter{});
    cells_.assign(columnCount, CsvCell{});
}

void SampleAccumulator::Clear()
{
    columnCount_ = 0;
    counters_.clear();
}

void SampleAccumulator::Add(const std::vector<CsvCell>& cells)
{
    // Cells past the column count are ignored, and columns without a cell keep what they held.
    const uint32_t n = std::min<uint32_t>(columnCount_, static_cast<uint32_t>(cells.size()));
    for (uint32_t i = 0; i < n; ++i) {
        const CsvCell& given = cells[i];
        CsvCell& cell = cells_[i];
        // Rows read only the record's flags, so its texts aren't copied for every batch.
        cell.metric.isPublic = given.metric.isPublic;
        cell.metric.receiving = given.metric.receiving;
        cell.metric.thirdFlag = given.metric.thirdFlag;
        cell.hasValue = given.hasValue;
        if (!given.hasValue || !given.metric.receiving) continue;
        Counter& counter = counters_[i];
        if (counter.reset) {
            cell.sample.value = 0;
            counter.reset = false;
        }
        cell.sample.value += given.sample.value;
        ++counter.count;
    }
}

bool SampleAccumulator::WriteRow(CsvWriter& writer, double time)
{
    for (uint32_t i = 0; i < columnCount_; ++i) {
        Counter& counter = counters_[i];
        // A column with no new value keeps its last mean: values 2 and 4 give 6 / 2 = 3, and a
        // following row with no values repeats 3.
        if (counter.count != 0) cells_[i].sample.value /= counter.count;
        counter.reset = true;
        counter.count = 0;
    }
    return writer.WriteRow(cells_.data(), columnCount_, time);
}
