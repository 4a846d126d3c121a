/*
 * Sorting and search over list rows. SortOrder picks a comparison from the column's SortKind and
 * returns a permutation of row indexes. SortRows applies that permutation by moving each row into
 * a new vector. FindFirst scans rows in their current order for the first matching text. A column
 * past a row's texts or numbers reads as empty text or 0 through Row's accessors, so such rows
 * sort as empty or zero.
 */
#include "core/lists/list_rows.h"

#include <algorithm>
#include <numeric>

namespace lists {

namespace {

// Sorts (key, index) pairs stably and returns the indexes in their new order. The keys are
// copied next to their index first, so the sort walks one contiguous array instead of
// chasing each row.
template <class Key, class KeyOf>
std::vector<std::uint32_t> OrderBy(const std::vector<Row>& rows, KeyOf keyOf, bool ascending) {
    std::vector<std::pair<Key, std::uint32_t>> keys(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) keys[i] = {keyOf(rows[i]), i};
    // Descending swaps the operands instead of reversing an ascending result, so equal keys keep
    // their original order in both directions. For example, keys 3,1,3 sorted descending give
    // indexes 0,2,1.
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
    return order;
}

}  // namespace

std::vector<std::uint32_t> SortOrder(const std::vector<Row>& rows, SortKind kind, int column,
                                     bool ascending) {
    // A negative column or SortKind::None gives the identity order 0..n-1, which leaves SortRows'
    // rows as they were.
    if (kind == SortKind::None || column < 0) {
        std::vector<std::uint32_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0u);
        return order;
    }
    const auto c = static_cast<std::size_t>(column);
    if (kind == SortKind::Number)
        return OrderBy<std::int64_t>(
            rows, [c](const Row& r) { return r.Number(c); }, ascending);
    // std::string_view compares as unsigned bytes: GBK byte order.
    return OrderBy<std::string_view>(
        rows, [c](const Row& r) { return r.Text(c); }, ascending);
}

void SortRows(std::vector<Row>& rows, const std::vector<SortKind>& kinds, int column,
              bool ascending) {
    // A column with no SortKind entry leaves the rows untouched.
    if (column < 0 || static_cast<std::size_t>(column) >= kinds.size()) return;
    const std::vector<std::uint32_t> order =
        SortOrder(rows, kinds[static_cast<std::size_t>(column)], column, ascending);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    // order is a permutation, so each row is moved out exactly once before rows is replaced.
    for (std::uint32_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

int FindFirst(const std::vector<Row>& rows, int column, std::string_view text, Match match) {
    if (column < 0) return -1;
    const auto c = static_cast<std::size_t>(column);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view t = rows[i].Text(c);
        // Under Contains an empty text matches the first row, since find of an empty view returns
        // 0. No rows or a negative column give -1.
        if (match == Match::Exact ? t == text : t.find(text) != std::string_view::npos)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace lists
