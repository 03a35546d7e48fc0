// The floor of a CSV export that flushes every row: rewrites the value rows of a CSV file into
// another file, one fwrite and one fflush per row, and prints the rows per second.
//
//   row_writer SOURCE.csv TARGET.csv
#include <cstdio>
#include <string>
#include <time.h>
#include <vector>

namespace {

double MonotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: row_writer SOURCE.csv TARGET.csv\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::string> rows;
    char line[1 << 16];
    while (std::fgets(line, sizeof line, in)) rows.emplace_back(line);
    std::fclose(in);
    if (!rows.empty()) rows.erase(rows.begin());  // the header is not a value row

    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const double start = MonotonicSeconds();
    for (const std::string& row : rows) {
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size() || std::fflush(out) != 0) {
            std::perror(argv[2]);
            return 1;
        }
    }
    const double seconds = MonotonicSeconds() - start;
    std::fclose(out);
    std::printf("%zu rows %.6f seconds\n", rows.size(), seconds);
    return 0;
}
