#pragma once
// Per-column means of the values that arrived since the previous row.
#include "server/CsvWriter.h"

#include <cstdint>
#include <vector>

class SampleAccumulator {
public:
    void Resize(uint32_t columnCount);
    void Clear();
    // Folds one batch in; cells holds one entry per column, in column order.
    void Add(const std::vector<CsvCell>& cells);
    // Turns the running values into means and has the writer write them; the writer's result.
    bool WriteRow(CsvWriter& writer, double time);

private:
    struct Counter {
        uint32_t count = 0;
        bool reset = false;  // the running value is cleared before the next value is added
    };

    uint32_t columnCount_ = 0;
    std::vector<Counter> counters_;
    std::vector<CsvCell> cells_;
};
