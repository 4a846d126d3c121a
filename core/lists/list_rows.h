#pragma once
// What every list page shows, without a widget: rows of record ids and their shown texts,
// the column sort rules and the find rule. The table model (list_model.h) holds these rows;
// the pages' rule files build them, and varnexctl and the benchmarks use them directly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

// How a column compares two rows.
enum class SortKind : std::uint8_t {
    None,    // all rows equal: a click changes nothing
    Number,  // by the row's number key for the column
    Text,    // by the shown text's GBK bytes
};

struct Row {
    int id = 0;                         // the record's id; never a pointer into a cache
    std::vector<std::string> texts;     // GBK, one per column
    std::vector<std::int64_t> numbers;  // number keys of the Number columns (by column)
    bool checked = false;               // the list's tick, where the list has ticks

    std::string_view Text(std::size_t column) const {
        return column < texts.size() ? std::string_view(texts[column]) : std::string_view();
    }
    std::int64_t Number(std::size_t column) const {
        return column < numbers.size() ? numbers[column] : 0;
    }
};

// Sorts rows stably by one column; equal rows keep their order in both directions.
void SortRows(std::vector<Row>& rows, const std::vector<SortKind>& kinds, int column,
              bool ascending);

// The order SortRows would give, as indexes into rows.
std::vector<std::uint32_t> SortOrder(const std::vector<Row>& rows, SortKind kind, int column,
                                     bool ascending);

enum class Match : std::uint8_t {
    Contains,  // the text occurs in the column (case-sensitive bytes)
    Exact,     // the column's text equals it
};

// The first row, in the given order, whose column matches; -1 when none does.
int FindFirst(const std::vector<Row>& rows, int column, std::string_view text, Match match);

}  // namespace lists
