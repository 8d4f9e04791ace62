// How scanning makes rows of the keyboard window's controls, from their places alone, so that
// the program can also tell without a screen what a scan of a layout takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <vector>

namespace win::qt::access {

struct place {
    int x = 0, y = 0, w = 0, h = 0;
};

// Returns the rows of the controls at `places`, as their indices, the top row first and each row
// left to right: by vertical centre, a new row where a control's centre lies more than half the
// usual control height below the first control of the row.
inline std::vector<std::vector<std::size_t>> rows_by_place(std::span<const place> places) {
    std::vector<std::vector<std::size_t>> rows;
    if (places.empty()) return rows;
    std::vector<int> heights;
    for (const place& p : places) heights.push_back(p.h);
    std::ranges::nth_element(heights, heights.begin() + std::ssize(heights) / 2);
    const int half = heights[heights.size() / 2] / 2;
    const auto centre_y = [places](std::size_t i) { return places[i].y + places[i].h / 2; };
    std::vector<std::size_t> order(places.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, {}, centre_y);
    std::size_t first = 0;
    for (std::size_t i : order) {
        if (rows.empty() || centre_y(i) > centre_y(first) + half) {
            rows.emplace_back();
            first = i;
        }
        rows.back().push_back(i);
    }
    for (auto& row : rows)
        std::ranges::stable_sort(row, {}, [places](std::size_t i) { return places[i].x; });
    return rows;
}

} // namespace win::qt::access
